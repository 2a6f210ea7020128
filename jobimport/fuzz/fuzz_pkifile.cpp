// Feeds any bytes to the item list reader: the levels and each level's items.

#include "jobimport/PkiFile.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using plankora::pkifile::PkiFile;
    const auto pki = PkiFile::fromBytes(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    for (const auto& level : pki.levels()) {
        plankora::pkifile::PkiLineError error;
        (void)pki.itemsOfLevel(level, &error);
    }
    return 0;
}
