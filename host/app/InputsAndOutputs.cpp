/*
 * Looks up file identities and reports the first clash, going through the outputs in order.
 */
#include "app/InputsAndOutputs.h"

#include "dialogs/FileIdentity.h"

namespace vl::host {

std::optional<std::string> OutputThatIsAnInput(const std::vector<NamedFile>& outputs,
                                               const std::vector<NamedFile>& inputs) {
    for (const NamedFile& output : outputs) {
        const std::optional<FileIdentity> written = IdentityOf(output.path);
        // Two empty optionals compare equal, so without this skip an output without an identity
        // would match an input without one.
        if (!written) continue;
        for (const NamedFile& input : inputs)
            if (IdentityOf(input.path) == written)
                return "cannot write " + output.role + " '" + output.path + "': it is the " + input.role +
                       " '" + input.path + "'";
    }
    return std::nullopt;
}

}  // namespace vl::host
