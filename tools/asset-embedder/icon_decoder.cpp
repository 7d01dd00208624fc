// Usage: nomari_icon_decoder <png> <out.rgba>
//
// Decodes the window icon at build time into 32x32 8-bit RGBA (4,096 bytes)
// so the program carries it ready to use.

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdio>
#include <fstream>
#include <iostream>

// Loads the image with gdk-pixbuf, accepts it only at 32x32 with 8-bit samples, and writes its
// pixels row by row as R, G, B, A bytes. Exit codes are 2 for a wrong argument count, 1 for a
// load, size or write failure, and 0 on success.
int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: nomari_icon_decoder <png> <out.rgba>\n";
        return 2;
    }
    GError* error = nullptr;
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(argv[1], &error);
    if (!pixbuf) {
        std::cerr << "nomari_icon_decoder: " << (error ? error->message : "cannot read the icon") << "\n";
        g_clear_error(&error);
        return 1;
    }
    int const width = gdk_pixbuf_get_width(pixbuf);
    int const height = gdk_pixbuf_get_height(pixbuf);
    if (width != 32 || height != 32 || gdk_pixbuf_get_bits_per_sample(pixbuf) != 8) {
        std::cerr << "nomari_icon_decoder: the window icon must be 32x32 with 8-bit samples\n";
        g_object_unref(pixbuf);
        return 1;
    }
    bool const has_alpha = gdk_pixbuf_get_has_alpha(pixbuf);
    int const channels = gdk_pixbuf_get_n_channels(pixbuf);
    int const stride = gdk_pixbuf_get_rowstride(pixbuf);
    guchar const* pixels = gdk_pixbuf_read_pixels(pixbuf);

    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Rows can be padded beyond width times channels, so the offset uses the rowstride:
            // with 3 channels, pixel x=1, y=2 starts at 2*stride+3.
            guchar const* p = pixels + y * stride + x * channels;
            char rgba[4] = { static_cast<char>(p[0]), static_cast<char>(p[1]), static_cast<char>(p[2]),
                static_cast<char>(has_alpha ? p[3] : 255) };
            out.write(rgba, 4);
        }
    }
    g_object_unref(pixbuf);
    // The stream tests false if opening or any write failed, so an unwritable path returns 1.
    return out ? 0 : 1;
}
