// Copying a text into a fixed-size field of a record that the host moves as
// bytes. A text that does not fit is refused, never cut: a truncated path or
// name would open or overwrite a different file.
#pragma once

#include <cstddef>
#include <cstring>

#include "VLTypes.h"
#include "base/TException.h"

namespace vl {

// Copies text (size() units, no terminator needed) into field and ends it
// with 0; a text of capacity units or more is thrown as the host's
// bad-parameters error and leaves field as it was.
template <class Char, class String>
void StoreFixed(Char* field, std::size_t capacity, const String& text) {
    if (text.size() >= capacity) throw THostError(vlParamErr);
    std::memcpy(field, text.data(), text.size() * sizeof(Char));
    field[text.size()] = 0;
}

}  // namespace vl
