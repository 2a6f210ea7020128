#pragma once

#include <QString>
#include <QVariant>

#include <cstdint>
#include <map>
#include <optional>

namespace plankora {

class CoreContext;

// What the cut engine and its objects read of the settings: the global
// defaults (cut preferences, blocking limits), the messages catalogue (stage
// captions), the fixed-inventory switch and the length units. The program
// passes its context; a run without a database (tests, benchmarks) uses the
// in-memory settings below.
class CutSettings {
public:
    virtual ~CutSettings() = default;

    // The stored value of a global default, or none when its row is missing.
    virtual std::optional<QVariant> globalDefault(const QString& token) = 0;
    virtual void saveGlobalDefault(const QString& token, const QVariant& value) = 0;
    virtual QString message(int32_t number) = 0;
    virtual bool useFixedInventory() = 0;
    virtual int32_t units() = 0;
};

// The settings of a context: the dealer database's global defaults, the
// messages catalogue and the cached workstation settings.
class ContextCutSettings : public CutSettings {
public:
    explicit ContextCutSettings(CoreContext& context) : context_(context) {}

    std::optional<QVariant> globalDefault(const QString& token) override;
    void saveGlobalDefault(const QString& token, const QVariant& value) override;
    QString message(int32_t number) override;
    bool useFixedInventory() override;
    int32_t units() override;

private:
    CoreContext& context_;
};

// Settings held in memory: a map of global defaults, fixed captions for the
// cut stages (the catalogue's texts are not at hand), plain switches.
class MemoryCutSettings : public CutSettings {
public:
    std::optional<QVariant> globalDefault(const QString& token) override;
    void saveGlobalDefault(const QString& token, const QVariant& value) override { defaults[token] = value; }
    QString message(int32_t number) override;
    bool useFixedInventory() override { return fixedInventory; }
    int32_t units() override { return unitsCode; }

    std::map<QString, QVariant> defaults;
    std::map<int32_t, QString> messages;
    bool fixedInventory = false;
    int32_t unitsCode = 1;
};

}  // namespace plankora
