#pragma once

#include "model/ModelContext.h"

namespace plankora {

// The program's one cut optimisation engine. It reaches its settings through
// the context it is given and opens nothing when it is made.
class CCutEngine {
public:
    explicit CCutEngine(ModelContext& context) : context_(context) {}

    // The shortest and longest blocking piece cut from a fall; read from the
    // global defaults on first use (0 when missing), saved by the lets.
    float MinBlocking();
    void setMinBlocking(float value);
    float MaxBlocking();
    void setMaxBlocking(float value);

    // Forgets the blocking limits, so they are read again.
    void Refresh();

private:
    float limit(float& held, const QString& token);
    void setLimit(float& held, const QString& token, float value);

    ModelContext& context_;
    float minBlocking_ = -1.0f;
    float maxBlocking_ = -1.0f;
};

}  // namespace plankora
