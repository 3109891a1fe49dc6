/*
 * Turns an errno value into text through the standard generic category.
 */
#include "platform/system_error_text.h"

#include <system_error>

QString system_error_text(int error_number) {
    return QString::fromStdString(std::generic_category().message(error_number));
}
