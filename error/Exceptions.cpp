/*
 * Builds the conversion errors around the quoted text, e.g. "'1,5' is not a valid floating point
 * value".
 */
#include "error/Exceptions.h"

EConvertError EConvertError::InvalidFloat(const std::string& text) {
    return EConvertError("'" + text + "' is not a valid floating point value");
}

EConvertError EConvertError::InvalidInteger(const std::string& text) {
    return EConvertError("'" + text + "' is not a valid integer value");
}
