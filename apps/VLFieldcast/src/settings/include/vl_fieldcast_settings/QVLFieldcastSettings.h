#pragma once

#include "vl_fieldcast_settings/SFieldcastSettings.h"

#include <QtCore/QString>

class QIODevice;

// Reads and writes the settings file; keeps nothing but its path.
class QVLFieldcastSettings {
public:
    // A file beyond these limits is refused unread: real files are a few kilobytes, six levels deep.
    static constexpr int kMaxFileBytes = 1 << 20;
    static constexpr int kMaxDepth = 16;

    explicit QVLFieldcastSettings(const QString& path);
    ~QVLFieldcastSettings();

    // Failures are logged; the record keeps what was read before them. A file that cannot be
    // read as settings is kept beside as "<file>.bad".
    void Load(vl_fieldcast_settings::SFieldcastSettings& settings);
    // False (logged) when the file could not be written; the old file then stays as it was.
    bool Save(const vl_fieldcast_settings::SFieldcastSettings& settings);

    // Throw std::exception on failure.
    void Load(QIODevice& device, vl_fieldcast_settings::SFieldcastSettings& settings);
    void Save(QIODevice& device, const vl_fieldcast_settings::SFieldcastSettings& settings);

private:
    void KeepUnreadableFile() const;

    QString m_Path;
};
