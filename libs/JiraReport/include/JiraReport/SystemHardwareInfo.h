#pragma once

#include <QList>
#include <QString>

#include <string>

// Hardware description lines for the system information file; none on this platform.
class SystemHardwareInfo {
public:
    QList<std::wstring> HardwareInfoToFile() const { return m_Lines; }

private:
    QList<std::wstring> m_Lines;
};

// The operating system's description; empty on this platform.
QString GetOSDisplayString();
