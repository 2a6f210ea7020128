#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace plankora {

// What the operator's error sentences need to know of the object concerned:
// its kind and description, and the record lock whose holder a refused save
// or delete names.
class ErrorSubject {
public:
    struct LockKey {
        int32_t lockType;
        int32_t objectID;
    };

    virtual ~ErrorSubject() = default;
    virtual QString ObjType() const = 0;
    virtual QString ObjDesc() const = 0;
    // The lock a refusal concerns, when the object has one to ask about.
    virtual std::optional<LockKey> refusedLock() { return std::nullopt; }
    // Products name their SKU when another product has it.
    virtual QString ProductSKUNumber() const { return QString(); }
};

}  // namespace plankora
