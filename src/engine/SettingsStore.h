#pragma once

#include "engine/Settings.h"

/// Where the settings record is kept. The database implements it; the view
/// models and start-up read through it, so tests can hand them their own.
class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    /// The stored record, or the default record when there is none or it
    /// cannot be read. Never fails.
    virtual Settings getSettings() = 0;
    /// Replaces the stored record. Failures are printed, never thrown.
    virtual void saveSettings(const Settings& settings) = 0;
};

/// Keeps the record in memory: until something saves, it reads the defaults.
class MemorySettingsStore final : public SettingsStore {
public:
    MemorySettingsStore() = default;
    explicit MemorySettingsStore(Settings settings) : m_settings(std::move(settings)) {}
    Settings getSettings() override { return m_settings; }
    void saveSettings(const Settings& settings) override { m_settings = settings; }

private:
    Settings m_settings;
};
