/*
 * Reads the environment switch for golden pictures; only exactly "1" turns it on.
 */
#include "BlendFixtures.h"

#include <cstdlib>
#include <cstring>

namespace vl::test {

bool UpdateGolden() {
    const char* update = std::getenv("VISTALOOM_UPDATE_GOLDEN");
    return update != nullptr && std::strcmp(update, "1") == 0;
}

}  // namespace vl::test
