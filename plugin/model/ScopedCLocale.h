// Numbers in the host's texts and in composition files are written with a
// decimal point whatever the user's locale: the C conversions run under the
// "C" locale while one of these lives (for this thread only).
#pragma once

#include <locale.h>

#include <clocale>

namespace vl {

class ScopedCLocale {
public:
    ScopedCLocale() : locale_(newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0))) {
        if (locale_) previous_ = uselocale(locale_);
    }
    ~ScopedCLocale() {
        if (!locale_) return;
        uselocale(previous_);
        freelocale(locale_);
    }
    ScopedCLocale(const ScopedCLocale&) = delete;
    ScopedCLocale& operator=(const ScopedCLocale&) = delete;

private:
    locale_t locale_;
    locale_t previous_ = static_cast<locale_t>(0);
};

}  // namespace vl
