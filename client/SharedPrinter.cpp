/*
 * A single function-local static printer, made on the first call and shared by every caller.
 */
#include "client/SharedPrinter.h"

#include <QPrinter>

QPrinter& SharedPrinter()
{
    static QPrinter printer(QPrinter::HighResolution);
    return printer;
}
