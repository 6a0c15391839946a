#include <string>

#include "ParserInputs.h"
#include "shell/MXPiece.h"
#include "shell/PieceExchange.h"
#include "shell/TException.h"

namespace vl::fuzz {

void PieceListInput(const uint8_t* data, std::size_t size) {
    const std::string text = std::string(reinterpret_cast<const char*>(data), size).c_str();
    try {
        int32_t count = 0;
        MXPiece* records = piece_list::ParseText(text.c_str(), count);
        // Names and the result text are made from every record on start.
        for (int32_t i = 0; i < count; ++i) records[i].used = !records[i].Name().empty();
        const HostString result = piece_list::BuildResultText(records, count);
        delete[] records;
    } catch (long) {
    } catch (const TException&) {
    }
}

}  // namespace vl::fuzz

#ifdef VISTALOOM_FUZZ_TARGET
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vl::test::TestMemory::Instance().Install();
    return 0;
}
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    return vl::fuzz::RunCounted(vl::fuzz::PieceListInput, data, size);
}
#endif
