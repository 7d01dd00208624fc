#include "assets/brotli_decoder.hpp"

#include "util/c_handle.hpp"

#include <brotli/decode.h>

#include <algorithm>

namespace nomari::assets {

namespace {
using DecoderPtr = util::CHandle<BrotliDecoderState, BrotliDecoderDestroyInstance>;

// Moves whatever the decoder holds in its own window onto the end of the
// output. Taking it from there saves a copy through a buffer of ours.
void take_decoded_bytes(BrotliDecoderState* decoder, std::string& output)
{
    while (BrotliDecoderHasMoreOutput(decoder)) {
        std::size_t size = 0;
        auto const* bytes = BrotliDecoderTakeOutput(decoder, &size);
        output.append(reinterpret_cast<char const*>(bytes), size);
    }
}
}

std::optional<std::string> brotli_decompress(std::span<std::uint8_t const> compressed)
{
    DecoderPtr decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
    if (!decoder)
        return std::nullopt;

    // Text assets expand about four to six times; fonts barely twice. A
    // reservation is not written to, so a generous one costs address space
    // only, where sizing the string up front would clear every byte of it.
    std::string output;
    output.reserve(std::max<std::size_t>(compressed.size() * 4, 4096));

    std::uint8_t const* next_in = compressed.data();
    std::size_t available_in = compressed.size();
    for (;;) {
        std::size_t available_out = 0;
        auto const status = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &available_out,
            nullptr, nullptr);
        take_decoded_bytes(decoder.get(), output);
        switch (status) {
        case BROTLI_DECODER_RESULT_SUCCESS:
            if (available_in != 0)
                return std::nullopt;
            return output;
        case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
            break;
        case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        case BROTLI_DECODER_RESULT_ERROR:
            return std::nullopt;
        }
    }
}

}
