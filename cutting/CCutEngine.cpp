#include "CCutEngine.h"

namespace plankora {

namespace {
const QString kMinBlocking = QStringLiteral("CutEng_MinBlocking");
const QString kMaxBlocking = QStringLiteral("CutEng_MaxBlocking");
}  // namespace

float CCutEngine::limit(float& held, const QString& token) {
    if (held < 0.0f) {
        float stored = 0.0f;
        held = context_.GetGlobalDefault(token, stored) ? stored : 0.0f;
    }
    return held;
}

void CCutEngine::setLimit(float& held, const QString& token, float value) {
    held = value;
    context_.SaveGlobalDefault(token, value);
}

float CCutEngine::MinBlocking() { return limit(minBlocking_, kMinBlocking); }
void CCutEngine::setMinBlocking(float value) { setLimit(minBlocking_, kMinBlocking, value); }
float CCutEngine::MaxBlocking() { return limit(maxBlocking_, kMaxBlocking); }
void CCutEngine::setMaxBlocking(float value) { setLimit(maxBlocking_, kMaxBlocking, value); }

void CCutEngine::Refresh() {
    minBlocking_ = -1.0f;
    maxBlocking_ = -1.0f;
}

}  // namespace plankora
