// The host's piece list: one line per source image with TAB-separated
// key=value fields, parsed into records.
#include "FuzzSupport.h"
#include "shell/MXPiece.h"
#include "shell/PieceExchange.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string text = vl::fuzz::AsText(data, size);
    vl::fuzz::RunInput([&] {
        int32_t count = 0;
        vl::MXPiece* records = vl::piece_list::ParseText(text.c_str(), count);
        delete[] records;
    });
    return 0;
}
