/*
 * Gives the domain of an address, and a 7-bit form of an address in which only the domain is
 * converted, with QUrl::toAce; a local part with 8-bit bytes yields nothing.
 */
#include "transport/MailAddress.h"

#include "transport/EncodedWords.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

std::string_view DomainOf(std::string_view address)
{
    const std::size_t at = address.rfind('@');
    return at == std::string_view::npos ? std::string_view() : address.substr(at + 1);
}

std::optional<std::string> AsciiAddress(std::string_view address)
{
    if (!HasEightBit(address))
        return std::string(address);
    const std::size_t at = address.rfind('@');
    if (at == std::string_view::npos || HasEightBit(address.substr(0, at)))
        return std::nullopt;
    // The domain goes in as UTF-8; an empty or still 8-bit result counts as having no ASCII form.
    const QByteArray ace = QUrl::toAce(
        QString::fromUtf8(address.data() + at + 1, static_cast<int>(address.size() - at - 1)));
    if (ace.isEmpty() || HasEightBit(std::string_view(ace.constData(), static_cast<std::size_t>(ace.size()))))
        return std::nullopt;
    return std::string(address.substr(0, at + 1)) + ace.toStdString();
}
