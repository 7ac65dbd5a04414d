#pragma once

#include "vl_fieldcast_settings/SFieldcastSettings.h"

#include <QtCore/QString>

class QIODevice;

// Reads and writes the settings file; keeps nothing but its path.
class QVLFieldcastSettings {
public:
    explicit QVLFieldcastSettings(const QString& path);
    ~QVLFieldcastSettings();

    // Failures are logged; the record keeps what was read before them.
    void Load(vl_fieldcast_settings::SFieldcastSettings& settings);
    // False (logged) when the file could not be written.
    bool Save(const vl_fieldcast_settings::SFieldcastSettings& settings);

    // Throw std::exception on failure.
    void Load(QIODevice& device, vl_fieldcast_settings::SFieldcastSettings& settings);
    void Save(QIODevice& device, const vl_fieldcast_settings::SFieldcastSettings& settings);

private:
    QString m_Path;
};
