// Feeds any bytes to the job file reader: the listing and every level's items.

#include "jobimport/JobFile.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using plankora::jobfile::JobFile;
    const auto job = JobFile::fromBytes(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    if (!job.isRead())
        return 0;
    (void)job.importableLevels();
    for (int level = 0; level <= plankora::jobfile::kLevelNumbers + 1; ++level)
        (void)job.readLevelItems(level);
    return 0;
}
