/*
 * Packs and unpacks whole zlib streams held in memory. deflate reports failure as an empty result,
 * which a real stream never is, since it carries a header; inflate reports it as nullopt and hands
 * back no partial output.
 */
#include "engine/io/zlib_codec.h"

#include <zlib.h>

namespace kestro {

Bytes ZlibCodec::deflate(const Bytes& data, int level) {
    // The worst-case size going in; compress2 overwrites it with the real length.
    uLongf bound = compressBound(static_cast<uLong>(data.size()));
    Bytes out(bound);
    if (compress2(out.data(), &bound, data.data(), static_cast<uLong>(data.size()), level) != Z_OK) return {};
    out.resize(bound);
    return out;
}

std::optional<Bytes> ZlibCodec::inflate(const Bytes& data, size_t max_size) {
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) return std::nullopt;
    zs.next_in = const_cast<Bytef*>(data.data());
    zs.avail_in = static_cast<uInt>(data.size());
    Bytes out;
    unsigned char chunk[16384];
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        zs.next_out = chunk;
        zs.avail_out = sizeof(chunk);
        rc = ::inflate(&zs, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) break;
        size_t got = sizeof(chunk) - zs.avail_out;
        // Checked before the append, so out never grows past max_size; exactly max_size still
        // passes.
        if (out.size() + got > max_size) {
            rc = Z_BUF_ERROR;
            break;
        }
        out.insert(out.end(), chunk, chunk + got);
        if (rc == Z_OK && got == 0 && zs.avail_in == 0) {
            rc = Z_DATA_ERROR;  // truncated stream
            break;
        }
    }
    // Each break above lands here, so zlib's state is freed on failure too.
    inflateEnd(&zs);
    if (rc != Z_STREAM_END) return std::nullopt;
    return out;
}

}  // namespace kestro
