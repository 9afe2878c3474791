// The web view's page: the files of handset/web, built into the program
// (serveassets.cpp is made by the build, web/embed.cmake), so handset serve
// needs no source tree.
#pragma once

#include <cstddef>

namespace handset {

struct WebAsset {
    const char *name;  // "index.html", "phone.js", ...
    const char *type;  // its Content-Type
    const unsigned char *data;
    size_t size;
};

extern const WebAsset kWebAssets[];
extern const size_t kWebAssetCount;

}  // namespace handset
