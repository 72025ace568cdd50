#include "platform/gui/DialogBorder.h"

#include <QEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLayout>
#include <QStyle>
#include <QWidget>

namespace {

// Fixes the size just before the dialog is first laid out and shown, so the
// window is mapped at its final size: a laid-out dialog takes the size of
// its contents, one placed by hand the size it was given, and one already
// fixed at its designed size keeps it.
class FixSizeOnPolish : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::Polish) {
            auto* w = static_cast<QWidget*>(watched);
            w->removeEventFilter(this);
            deleteLater();
            if (w->minimumSize() == w->maximumSize())
                return false; // fixed at its designed size already
            if (QLayout* layout = w->layout())
                layout->setSizeConstraint(QLayout::SetFixedSize);
            else
                w->setFixedSize(w->size());
        }
        return false;
    }
};

} // namespace

void SetDialogBorder(QWidget* dialog, BorderIcons icons, Qt::WindowFlags extra)
{
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | extra;
    if (icons != BorderIcons::None)
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (icons == BorderIcons::SystemMenuAndMinimize)
        flags |= Qt::WindowMinimizeButtonHint;
    dialog->setWindowFlags(flags);
    dialog->installEventFilter(new FixSizeOnPolish(dialog));
}

int TitleBarWidth(const QWidget* window, const QString& caption)
{
    QFont title = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    title.setBold(true);
    const int bar = window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window);
    return QFontMetrics(title).horizontalAdvance(caption) + 4 * bar;
}
