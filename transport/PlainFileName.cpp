/*
 * Keeps the text after the last separator and drops control bytes. For example, "..\a/b:c\x01.txt"
 * becomes "c.txt".
 */
#include "transport/PlainFileName.h"

std::string PlainFileName(std::string_view name)
{
    std::size_t cut = name.find_last_of("/\\:");
    if (cut != std::string_view::npos)
        name.remove_prefix(cut + 1);
    std::string out;
    for (char c : name) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u >= 32 && u != 127)
            out.push_back(c);
    }
    if (out.empty() || out == "." || out == "..")
        return {};
    return out;
}
