/*
 * Static accessors through which the tests read the tray object's private members; the tray object
 * declares this struct its friend, and every accessor is a plain read with no side effects.
 */
#pragma once

#include "tray/QVLFieldcast.h"

// What the tests read of the tray object's state.
struct SFieldcastTrayTestAccess {
    // The menu's actions stay null until ShowTrayIcon or the core's start has built the menu.
    static QAction* StopAction(QVLFieldcast& tray) { return tray.m_StopAction; }
    static QAction* SettingsAction(QVLFieldcast& tray) { return tray.m_SettingsAction; }
    static QAction* AboutAction(QVLFieldcast& tray) { return tray.m_AboutAction; }
    static QAction* CloseAction(QVLFieldcast& tray) { return tray.m_CloseAction; }
    static QAction* LaunchOnStartupAction(QVLFieldcast& tray) { return tray.m_LaunchOnStartupAction; }
    static QAction* CheckForUpdatesAction(QVLFieldcast& tray) { return tray.m_CheckForUpdatesAction; }
    static QAction* InstallSoundtapAction(QVLFieldcast& tray) { return tray.m_InstallSoundtapAction; }
    static QMenu* TrayMenu(QVLFieldcast& tray) { return tray.m_TrayMenu; }
    // Null until ShowTray has run, which happens once, after CreateMenu.
    static QSystemTrayIcon* TrayIcon(QVLFieldcast& tray) { return tray.m_TrayIcon; }
    // These references dereference members that the constructor always creates; the update flow
    // and the core are reset only in the destructor.
    static QMovie& BlinkAnimation(QVLFieldcast& tray) { return *tray.m_BlinkAnimation; }
    static const QIcon& NormalIcon(QVLFieldcast& tray) { return tray.m_NormalIcon; }
    static const QIcon& ConnectedIcon(QVLFieldcast& tray) { return tray.m_ConnectedIcon; }
    static bool CoreStarted(QVLFieldcast& tray) { return tray.m_CoreStarted; }
    static const vl_fieldcast_settings::SFieldcastSettings& Settings(QVLFieldcast& tray) { return tray.m_Settings; }
    static const std::string& SystemComputerName(QVLFieldcast& tray) { return tray.m_SystemComputerName; }
    static const QString& EncoderParameters(QVLFieldcast& tray) { return tray.m_EncoderParameters; }
    static QVLFieldcastUpdateFlow& UpdateFlow(QVLFieldcast& tray) { return *tray.m_UpdateFlow; }
    static vl_fieldcast::CFieldcast& Core(QVLFieldcast& tray) { return *tray.m_Core; }
};
