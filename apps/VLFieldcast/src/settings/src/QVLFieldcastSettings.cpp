/*
 * Reads SFieldcastSettings from an XML file and writes it back. Load(path) opens the file and
 * hands it to Load(QIODevice). That overload parses under size and depth limits, then fills the
 * encoder, devices, current-device and global sections in that order. Device data goes through the
 * strict QtXmlGetAttr helpers, which throw. The other sections are read leniently as 0 or empty
 * text. Save(path) writes through a QSaveFile and commits it. Save(QIODevice) builds a DOM tree
 * with the same nesting and serializes it. Any failure at the path level is logged, and an
 * unreadable file is copied beside the original as ".bad".
 */
#include "vl_fieldcast_settings/QVLFieldcastSettings.h"

#include "QtXmlAttr.h"

#include <limited_xml/LimitedXml.h>
#include <utils/CWLogManager.h>

#include <QtCore/QFile>
#include <QtCore/QSaveFile>
#include <QtCore/QTextStream>
#include <QtXml/QDomDocument>

#include <stdexcept>

using namespace vl_fieldcast_settings;

namespace {

// Written as the root's version attribute; Load never reads it, so a document with any version, or
// none, is accepted.
const QString kVersion = QStringLiteral("0.59");

// The text is passed to utils::LogWrite as UTF-8 bytes with an explicit length.
void Log(logrec level, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    utils::LogWrite(level, utf8.constData(), static_cast<std::size_t>(utf8.size()));
}

// Missing elements, attributes or numbers give 0.
int LenientInt(const QDomElement& element, const QString& name) { return element.attribute(name).toInt(nullptr, 10); }

// A missing element or attribute gives an empty string. Text is narrowed to Latin-1, which pairs
// with QtXmlSetAttr widening std::string through fromLatin1, so an id byte such as 0xE9 survives a
// save and reload.
std::string LenientText(const QDomElement& element, const QString& name)
{
    return element.attribute(name).toLatin1().toStdString();
}

// Visits only the direct children with the given tag, in document order. A null parent has no
// first child, so a missing section simply yields no calls.
template <class Element>
void ForEachChild(const QDomElement& parent, const QString& name, Element&& read)
{
    for (QDomElement child = parent.firstChildElement(name); !child.isNull(); child = child.nextSiblingElement(name))
        read(child);
}

// The id is read before the map is touched, so a missing id throws without inserting anything.
// Indexing with [] reuses an entry that has the same id, so repeated format ids overwrite the
// earlier values. A format whose channel attribute is missing or malformed stays in the map with
// only the fields read before the throw.
void ReadFormats(const QDomElement& audioElement, SDeviceAudioInput& audio)
{
    ForEachChild(audioElement, QStringLiteral("input_audio_format"), [&](const QDomElement& element) {
        int id = 0;
        QtXmlGetAttr(id, element, QStringLiteral("id"));
        SDeviceAudioInputFormat& format = audio.formats[id];
        QtXmlGetAttr(format.default_left_audio_channel, element, QStringLiteral("default_left_audio_channel"));
        QtXmlGetAttr(format.default_right_audio_channel, element, QStringLiteral("default_right_audio_channel"));
    });
}

// Walks the nesting input > input_audio > input_audio_format. Every id and index attribute is
// required and goes through ToInt, so negative ids such as -1 are accepted as map keys.
void ReadInputs(const QDomElement& deviceElement, SDeviceInfo& device)
{
    ForEachChild(deviceElement, QStringLiteral("input"), [&](const QDomElement& inputElement) {
        int id = 0;
        QtXmlGetAttr(id, inputElement, QStringLiteral("id"));
        SDeviceInput& input = device.inputs[id];
        QtXmlGetAttr(input.default_audio_input_index, inputElement, QStringLiteral("default_audio_input_index"));
        ForEachChild(inputElement, QStringLiteral("input_audio"), [&](const QDomElement& audioElement) {
            int audioId = 0;
            QtXmlGetAttr(audioId, audioElement, QStringLiteral("id"));
            SDeviceAudioInput& audio = input.audio_inputs[audioId];
            QtXmlGetAttr(audio.default_format_index, audioElement, QStringLiteral("default_format_index"));
            QtXmlGetAttr(audio.auto_default_format_index, audioElement, QStringLiteral("auto_default_format_index"));
            ReadFormats(audioElement, audio);
        });
    });
}

// Repeated device ids land in the same entry: later scalars overwrite earlier ones, and their
// inputs are merged.
void ReadDevice(const QDomElement& element, SFieldcastSettings& settings)
{
    std::string id;
    QtXmlGetAttr(id, element, QStringLiteral("id"));
    SDeviceInfo& device = settings.devices[id];
    // ToBool accepts any unsigned decimal, so "2" gives true, while "true" or "-1" throws
    // CQtInvalidFormat.
    QtXmlGetAttr(device.is_active, element, QStringLiteral("is_active"));
    QtXmlGetAttr(device.default_input_index, element, QStringLiteral("default_input_index"));
    // The audio_gain element is optional. When it is absent, the entry's gains are left untouched:
    // the defaults for a new device, or the earlier values for a repeated id. When it is present,
    // each channel attribute from channel0 up to channel(kAudioGainChannels-1) falls back to 1.0
    // if missing, but malformed text still throws.
    const QDomElement gains = element.firstChildElement(QStringLiteral("audio_gain"));
    if (!gains.isNull()) {
        for (int i = 0; i < kAudioGainChannels; ++i)
            QtXmlGetAttrWithDefault(device.audio_gain[static_cast<std::size_t>(i)], gains,
                                    QStringLiteral("channel%1").arg(i), 1.0);
    }
    ReadInputs(element, device);
}

// The returned QDomElement is a handle to the node already in the tree, so attributes set on it
// afterwards appear in the saved output.
QDomElement AddChild(QDomDocument& document, QDomNode& parent, const QString& name)
{
    QDomElement element = document.createElement(name);
    parent.appendChild(element);
    return element;
}

// Writes in the maps' iteration order. An input or audio source with no children is still written,
// as an empty element.
void WriteInputs(QDomDocument& document, QDomElement& deviceElement, const SDeviceInfo& device)
{
    for (const auto& [inputId, input] : device.inputs) {
        QDomElement inputElement = AddChild(document, deviceElement, QStringLiteral("input"));
        QtXmlSetAttr(inputElement, QStringLiteral("id"), inputId);
        QtXmlSetAttr(inputElement, QStringLiteral("default_audio_input_index"), input.default_audio_input_index);
        for (const auto& [audioId, audio] : input.audio_inputs) {
            QDomElement audioElement = AddChild(document, inputElement, QStringLiteral("input_audio"));
            QtXmlSetAttr(audioElement, QStringLiteral("id"), audioId);
            QtXmlSetAttr(audioElement, QStringLiteral("default_format_index"), audio.default_format_index);
            QtXmlSetAttr(audioElement, QStringLiteral("auto_default_format_index"), audio.auto_default_format_index);
            for (const auto& [formatId, format] : audio.formats) {
                QDomElement formatElement = AddChild(document, audioElement, QStringLiteral("input_audio_format"));
                QtXmlSetAttr(formatElement, QStringLiteral("id"), formatId);
                QtXmlSetAttr(formatElement, QStringLiteral("default_left_audio_channel"),
                             format.default_left_audio_channel);
                QtXmlSetAttr(formatElement, QStringLiteral("default_right_audio_channel"),
                             format.default_right_audio_channel);
            }
        }
    }
}

// devices_config is written even when there are no devices. Each device always gets an audio_gain
// element with every channel, so reading it back sets all gains explicitly.
void WriteDevices(QDomDocument& document, QDomElement& root, const SFieldcastSettings& settings)
{
    QDomElement devices = AddChild(document, root, QStringLiteral("devices_config"));
    for (const auto& [id, device] : settings.devices) {
        QDomElement deviceElement = AddChild(document, devices, QStringLiteral("device"));
        QtXmlSetAttr(deviceElement, QStringLiteral("id"), id);
        QtXmlSetAttr(deviceElement, QStringLiteral("is_active"), device.is_active);
        QtXmlSetAttr(deviceElement, QStringLiteral("default_input_index"), device.default_input_index);
        QDomElement gains = AddChild(document, deviceElement, QStringLiteral("audio_gain"));
        for (int i = 0; i < kAudioGainChannels; ++i)
            QtXmlSetAttr(gains, QStringLiteral("channel%1").arg(i), device.audio_gain[static_cast<std::size_t>(i)]);
        WriteInputs(document, deviceElement, device);
    }
}

} // namespace

QVLFieldcastSettings::QVLFieldcastSettings(const QString& path) : m_Path(path) {}

QVLFieldcastSettings::~QVLFieldcastSettings() = default;

// If the file cannot be opened, the failure is logged and settings are left unchanged, with no
// ".bad" copy. Any std::exception from parsing, including both attribute exceptions, is logged and
// the file is kept aside. settings may already be partly updated by then.
void QVLFieldcastSettings::Load(SFieldcastSettings& settings)
{
    QFile file(m_Path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        Log(utils::LogInfo,
            QStringLiteral("[QVLFieldcastSettings] Unable to load Fieldcast XML file \"%1\" File not opened !!!")
                .arg(m_Path));
        return;
    }
    try {
        Load(file, settings);
    } catch (const std::exception& e) {
        Log(utils::LogInfo, QStringLiteral("[QVLFieldcastSettings] Unable to load Fieldcast XML file \"%1\" (%2) !!!")
                                .arg(m_Path, QString::fromLocal8Bit(e.what())));
        KeepUnreadableFile();
    }
}

// The old copy is removed first because QFile::copy does not overwrite an existing destination. A
// failed copy is only logged at error level.
void QVLFieldcastSettings::KeepUnreadableFile() const
{
    const QString kept = m_Path + QStringLiteral(".bad");
    QFile::remove(kept);
    if (!QFile::copy(m_Path, kept))
        Log(utils::LogError, QStringLiteral("[QVLFieldcastSettings] Unable to keep \"%1\"").arg(kept));
}

bool QVLFieldcastSettings::Save(const SFieldcastSettings& settings)
{
    // Written beside and renamed over the old file: a failed write never leaves it empty.
    QSaveFile file(m_Path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        Log(utils::LogError,
            QStringLiteral("[QVLFieldcastSettings] Failed to open file \"%1\" for writing").arg(m_Path));
        return false;
    }
    try {
        Save(file, settings);
        // Until commit succeeds, the old file is untouched. A QSaveFile that is destroyed without
        // a commit discards its temporary file, so no stray file remains.
        if (!file.commit())
            throw std::runtime_error("Can't save file");
        return true;
    } catch (const std::exception& e) {
        Log(utils::LogInfo, QStringLiteral("[QVLFieldcastSettings] Unable to save file \"%1\" (%2)")
                                .arg(m_Path, QString::fromLocal8Bit(e.what())));
        return false;
    }
}

void QVLFieldcastSettings::Load(QIODevice& device, SFieldcastSettings& settings)
{
    QDomDocument document;
    SXmlRefusal refusal;
    // Reading one byte more than kMaxFileBytes lets the size limit detect an oversized file
    // without reading all of it. A refusal becomes an exception carrying its line, column and
    // message, before any field of settings is changed.
    if (!SetLimitedXmlContent(document, device.read(kMaxFileBytes + 1), {kMaxFileBytes, kMaxDepth}, refusal))
        throw std::runtime_error(QStringLiteral("Config parse error (%1,%2): %3")
                                     .arg(refusal.line)
                                     .arg(refusal.column)
                                     .arg(refusal.message)
                                     .toLocal8Bit()
                                     .toStdString());

    // From here, fields are assigned as each section is read. If a device throws, the encoder
    // values and the devices read so far are already stored, while the current-device and global
    // fields keep their previous values.
    const QDomElement root = document.documentElement();
    const QDomElement encoder = root.firstChildElement(QStringLiteral("encoder_config"));
    settings.encoder_hd = LenientInt(encoder, QStringLiteral("encoder_hd"));
    settings.encoder_speed = LenientInt(encoder, QStringLiteral("encoder_speed"));

    // Cleared so the loaded device list replaces, rather than adds to, what the caller had.
    settings.devices.clear();
    ForEachChild(root.firstChildElement(QStringLiteral("devices_config")), QStringLiteral("device"),
                 [&](const QDomElement& element) { ReadDevice(element, settings); });

    const QDomElement current = root.firstChildElement(QStringLiteral("current_devices_config"));
    settings.video_current_device_id = LenientText(current, QStringLiteral("video_current_device_id"));
    settings.audio_current_device_id = LenientText(current, QStringLiteral("audio_current_device_id"));

    const QDomElement global = root.firstChildElement(QStringLiteral("global_config"));
    // comp_name is UTF-8, unlike the Latin-1 ids, and matches the QString::fromStdString
    // conversion in Save.
    settings.comp_name = global.attribute(QStringLiteral("comp_name")).toUtf8().toStdString();
    // monitor_settings_area.present is neither read nor written, so it keeps whatever value the
    // caller's record had.
    vl_fieldcast::SPreviewArea& area = settings.monitor_settings_area;
    area.areaX = LenientInt(global, QStringLiteral("monitor_settings_area_x"));
    area.areaY = LenientInt(global, QStringLiteral("monitor_settings_area_y"));
    area.areaWidth = LenientInt(global, QStringLiteral("monitor_settings_area_width"));
    area.areaHeight = LenientInt(global, QStringLiteral("monitor_settings_area_height"));
}

void QVLFieldcastSettings::Save(QIODevice& device, const SFieldcastSettings& settings)
{
    QTextStream stream(&device);
    QDomImplementation implementation;
    // A document type with no public or system id gives the "<!DOCTYPE Fieldcast-config>" line. No
    // XML declaration is added.
    QDomDocument document(implementation.createDocumentType(QStringLiteral("Fieldcast-config"), QString(), QString()));
    QDomElement root = document.createElement(QStringLiteral("settings"));
    root.setAttribute(QStringLiteral("version"), kVersion);
    document.appendChild(root);

    QDomElement encoder = AddChild(document, root, QStringLiteral("encoder_config"));
    QtXmlSetAttr(encoder, QStringLiteral("encoder_hd"), settings.encoder_hd);
    QtXmlSetAttr(encoder, QStringLiteral("encoder_speed"), settings.encoder_speed);
    WriteDevices(document, root, settings);

    QDomElement current = AddChild(document, root, QStringLiteral("current_devices_config"));
    QtXmlSetAttr(current, QStringLiteral("video_current_device_id"), settings.video_current_device_id);
    QtXmlSetAttr(current, QStringLiteral("audio_current_device_id"), settings.audio_current_device_id);

    QDomElement global = AddChild(document, root, QStringLiteral("global_config"));
    // comp_name bypasses the std::string overload of QtXmlSetAttr, which would read the bytes as
    // Latin-1, and is filtered here itself.
    global.setAttribute(QStringLiteral("comp_name"), XmlCharactersOnly(QString::fromStdString(settings.comp_name)));
    const vl_fieldcast::SPreviewArea& area = settings.monitor_settings_area;
    QtXmlSetAttr(global, QStringLiteral("monitor_settings_area_x"), area.areaX);
    QtXmlSetAttr(global, QStringLiteral("monitor_settings_area_y"), area.areaY);
    QtXmlSetAttr(global, QStringLiteral("monitor_settings_area_width"), area.areaWidth);
    QtXmlSetAttr(global, QStringLiteral("monitor_settings_area_height"), area.areaHeight);

    // Indents four spaces per level, so an input sits 12 spaces deep and an input_audio_format 20.
    document.save(stream, 4);
    stream.flush();
    // A device that refuses the bytes, such as a read-only buffer, shows up only in the stream
    // status, so that status is turned into an exception here.
    if (stream.status() != QTextStream::Ok)
        throw std::runtime_error("Can't save file");
}
