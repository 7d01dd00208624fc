#include "assets/brotli_decoder.hpp"

#include <brotli/decode.h>

#include <memory>

namespace nomari::assets {

namespace {
struct DecoderDeleter {
    void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};
using DecoderPtr = std::unique_ptr<BrotliDecoderState, DecoderDeleter>;
}

std::optional<std::string> brotli_decompress(std::span<std::uint8_t const> compressed)
{
    DecoderPtr decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
    if (!decoder)
        return std::nullopt;

    std::string output;
    // Text assets expand about four to six times; fonts barely at all.
    output.resize(std::max<std::size_t>(compressed.size() * 4, 4096));
    std::size_t written = 0;

    std::uint8_t const* next_in = compressed.data();
    std::size_t available_in = compressed.size();
    for (;;) {
        std::size_t available_out = output.size() - written;
        auto* next_out = reinterpret_cast<std::uint8_t*>(output.data()) + written;
        auto const status = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in,
            &available_out, &next_out, nullptr);
        written = output.size() - available_out;
        switch (status) {
        case BROTLI_DECODER_RESULT_SUCCESS:
            if (available_in != 0)
                return std::nullopt;
            output.resize(written);
            return output;
        case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
            output.resize(output.size() * 2);
            break;
        case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        case BROTLI_DECODER_RESULT_ERROR:
            return std::nullopt;
        }
    }
}

}
