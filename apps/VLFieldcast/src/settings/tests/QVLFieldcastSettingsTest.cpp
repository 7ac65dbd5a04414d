/*
 * Exercises QVLFieldcastSettings through memory buffers and temporary files. The tests cover round
 * trips, the written layout, strict device attributes and lenient other sections, partial loads
 * after errors, and logged failures. They also cover ".bad" copies and the size and depth limits.
 * CLogLines collects log output so tests can compare exact messages and levels.
 */
#include "vl_fieldcast_settings/QVLFieldcastSettings.h"

#include "QtXmlAttr.h"

#include <utils/CWLogManager.h>

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtXml/QDomDocument>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vl_fieldcast_settings;

namespace {

// Stores each logged line with its level, converting the wide text with its given length. Flush
// has nothing to do.
class CLogLines : public utils::CWLogManager::IObserver {
public:
    void Write(logrec level, const wchar_t* text, std::size_t length) override
    {
        lines.push_back({level, QString::fromWCharArray(text, static_cast<int>(length))});
    }
    void Flush() override {}

    struct SLine {
        logrec level;
        QString text;
    };
    std::vector<SLine> lines;
};

// The path is never used because the QIODevice overloads ignore m_Path.
QByteArray SaveToBytes(const SFieldcastSettings& settings)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QVLFieldcastSettings("unused").Save(buffer, settings);
    return buffer.data();
}

// Unlike the path overload, exceptions from Load(QIODevice) reach the test here.
void LoadFromBytes(const QByteArray& bytes, SFieldcastSettings& settings)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QVLFieldcastSettings("unused").Load(buffer, settings);
}

// Builds a full document with encoder values 2 and 1. The device text goes inside devices_config,
// and the tail sections follow it under the root.
QByteArray Wrap(const QByteArray& devices, const QByteArray& tail = {})
{
    return "<!DOCTYPE Fieldcast-config>\n<settings version=\"0.59\">\n"
           "<encoder_config encoder_hd=\"2\" encoder_speed=\"1\"/>\n<devices_config>\n" +
           devices + "</devices_config>\n" + tail + "</settings>\n";
}

// A record chosen to stress the format. It has a negative audio-input key, a 1e-7 gain and a gain
// that needs six digits, and an input with no audio. It also has a Latin-1 byte 0xE9 in an id,
// multi-byte UTF-8 in comp_name, and a negative monitor coordinate.
SFieldcastSettings FullRecord()
{
    SFieldcastSettings s;
    s.encoder_hd = 0;
    s.encoder_speed = 1;
    SDeviceInfo& card = s.devices["decklink://card-1"];
    card.is_active = true;
    card.default_input_index = 2;
    card.audio_gain[0] = 0.25;
    card.audio_gain[15] = 0.0000001;
    card.audio_gain[7] = 31.6228;
    SDeviceInput& input = card.inputs[2];
    input.default_audio_input_index = -1;
    SDeviceAudioInput& audio = input.audio_inputs[-1];
    audio.default_format_index = 5;
    audio.auto_default_format_index = true;
    audio.formats[5] = {3, 4};
    card.inputs[3]; // an input without audio sources
    SDeviceInfo& camera = s.devices["avf://cam\xe9"];
    camera.is_active = false;
    camera.default_input_index = 0;
    s.video_current_device_id = "decklink://card-1";
    s.audio_current_device_id = "avf://cam\xe9";
    s.comp_name = "Studio \xc3\xa9\xe2\x82\xac \xe6\x97\xa5";
    s.monitor_settings_area = {true, -10, 20, 1280, 720};
    return s;
}

// Gains are compared with a relative tolerance of 1e-5 because Save writes six significant digits.
// Lookups use at(), so a missing key fails the test instead of inserting a default.
void ExpectSame(const SFieldcastSettings& a, const SFieldcastSettings& b)
{
    EXPECT_EQ(a.encoder_hd, b.encoder_hd);
    EXPECT_EQ(a.encoder_speed, b.encoder_speed);
    ASSERT_EQ(a.devices.size(), b.devices.size());
    for (const auto& [id, device] : a.devices) {
        const SDeviceInfo& other = b.devices.at(id);
        EXPECT_EQ(device.is_active, other.is_active) << id;
        EXPECT_EQ(device.default_input_index, other.default_input_index) << id;
        for (int i = 0; i < kAudioGainChannels; ++i)
            EXPECT_NEAR(device.audio_gain[i], other.audio_gain[i], device.audio_gain[i] * 1e-5) << id << i;
        ASSERT_EQ(device.inputs.size(), other.inputs.size());
        for (const auto& [index, input] : device.inputs) {
            const SDeviceInput& otherInput = other.inputs.at(index);
            EXPECT_EQ(input.default_audio_input_index, otherInput.default_audio_input_index);
            ASSERT_EQ(input.audio_inputs.size(), otherInput.audio_inputs.size());
            for (const auto& [audioIndex, audio] : input.audio_inputs) {
                const SDeviceAudioInput& otherAudio = otherInput.audio_inputs.at(audioIndex);
                EXPECT_EQ(audio.default_format_index, otherAudio.default_format_index);
                EXPECT_EQ(audio.auto_default_format_index, otherAudio.auto_default_format_index);
                ASSERT_EQ(audio.formats.size(), otherAudio.formats.size());
                for (const auto& [formatIndex, format] : audio.formats) {
                    EXPECT_EQ(format.default_left_audio_channel,
                              otherAudio.formats.at(formatIndex).default_left_audio_channel);
                    EXPECT_EQ(format.default_right_audio_channel,
                              otherAudio.formats.at(formatIndex).default_right_audio_channel);
                }
            }
        }
    }
    EXPECT_EQ(a.video_current_device_id, b.video_current_device_id);
    EXPECT_EQ(a.audio_current_device_id, b.audio_current_device_id);
    EXPECT_EQ(a.comp_name, b.comp_name);
    EXPECT_EQ(a.monitor_settings_area.areaX, b.monitor_settings_area.areaX);
    EXPECT_EQ(a.monitor_settings_area.areaY, b.monitor_settings_area.areaY);
    EXPECT_EQ(a.monitor_settings_area.areaWidth, b.monitor_settings_area.areaWidth);
    EXPECT_EQ(a.monitor_settings_area.areaHeight, b.monitor_settings_area.areaHeight);
}

} // namespace

TEST(FieldcastSettings, DefaultsOfTheRecord)
{
    const SFieldcastSettings s;
    EXPECT_EQ(s.encoder_hd, 1);
    EXPECT_EQ(s.encoder_speed, 0);
    EXPECT_TRUE(s.devices.empty());
    EXPECT_FALSE(s.monitor_settings_area.present);
    const SDeviceInfo d;
    for (double gain : d.audio_gain)
        EXPECT_EQ(gain, 1.0);
}

// Present is set in FullRecord but is never saved, so the loaded record reports false.
TEST(FieldcastSettings, RoundTripThroughAFileKeepsEveryFieldButThePresentFlag)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("fieldcast_settings.xml");
    const SFieldcastSettings saved = FullRecord();
    ASSERT_TRUE(QVLFieldcastSettings(path).Save(saved));
    SFieldcastSettings loaded;
    QVLFieldcastSettings(path).Load(loaded);
    ExpectSame(saved, loaded);
    EXPECT_FALSE(loaded.monitor_settings_area.present);
}

// Attribute order is not fixed by the DOM writer, so both orders of the id-3 input are accepted.
// The 1e-7 gain is expected in 'g' form as "1e-07".
TEST(FieldcastSettings, WrittenLayout)
{
    const QByteArray text = SaveToBytes(FullRecord());
    EXPECT_TRUE(text.startsWith("<!DOCTYPE Fieldcast-config>\n<settings version=\"0.59\">\n    <encoder_config "))
        << text.constData();
    EXPECT_FALSE(text.contains("<?xml"));
    EXPECT_FALSE(text.contains('\r'));
    EXPECT_TRUE(text.contains("channel0=\"0.25\""));
    EXPECT_TRUE(text.contains("channel15=\"1e-07\""));
    EXPECT_TRUE(text.contains("channel1=\"1\""));
    EXPECT_TRUE(text.contains("default_audio_input_index=\"-1\""));
    EXPECT_TRUE(text.contains("\n            <input id=\"3\" default_audio_input_index=\"0\"/>\n") ||
                text.contains("\n            <input default_audio_input_index=\"0\" id=\"3\"/>\n"))
        << text.constData();
    EXPECT_TRUE(text.contains("\n                    <input_audio_format "));
    // Devices in ascending byte order of the id.
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(text));
    QStringList ids;
    for (QDomElement d = doc.documentElement().firstChildElement("devices_config").firstChildElement("device");
         !d.isNull(); d = d.nextSiblingElement("device"))
        ids << d.attribute("id");
    EXPECT_EQ(ids, (QStringList{QString::fromLatin1("avf://cam\xe9"), "decklink://card-1"}));
    EXPECT_TRUE(text.contains(QString::fromUtf8("Studio \xc3\xa9\xe2\x82\xac \xe6\x97\xa5").toUtf8()));
}

// Loading a document with an empty devices_config clears a map that was pre-filled. A device
// without inputs is expected to have only its audio_gain child, with 16 channel attributes.
TEST(FieldcastSettings, EmptyMapAndDeviceWithoutInputs)
{
    SFieldcastSettings s;
    QByteArray text = SaveToBytes(s);
    EXPECT_TRUE(text.contains("    <devices_config/>\n")) << text.constData();
    s.devices["x://1"] = {};
    LoadFromBytes(text, s);
    EXPECT_TRUE(s.devices.empty());

    SFieldcastSettings one;
    one.devices["x://1"].is_active = true;
    text = SaveToBytes(one);
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(text));
    const QDomElement device = doc.documentElement().firstChildElement("devices_config").firstChildElement("device");
    ASSERT_EQ(device.childNodes().size(), 1);
    EXPECT_EQ(device.firstChildElement().tagName(), "audio_gain");
    EXPECT_EQ(device.firstChildElement().attributes().size(), 16);
}

TEST(FieldcastSettings, BooleansAndNegatives)
{
    SFieldcastSettings s;
    // "2" must read as true and "-3" as a negative index.
    LoadFromBytes(Wrap("<device id=\"a://1\" is_active=\"2\" default_input_index=\"-3\"/>\n"), s);
    EXPECT_TRUE(s.devices.at("a://1").is_active);
    EXPECT_EQ(s.devices.at("a://1").default_input_index, -3);

    EXPECT_THROW(LoadFromBytes(Wrap("<device id=\"a://1\" is_active=\"true\" default_input_index=\"0\"/>\n"), s),
                 CQtInvalidFormat);
    try {
        ToBool("true");
    } catch (const CQtInvalidFormat& e) {
        EXPECT_STREQ(e.what(), "true is not a valid boolean");
    }
    EXPECT_THROW(ToBool("-1"), CQtInvalidFormat);
    EXPECT_EQ(ToInt("-12"), -12);
    EXPECT_THROW(ToInt("1.5"), CQtInvalidFormat);
    EXPECT_THROW(ToDouble("abc"), CQtInvalidFormat);
}

// A missing channel falls back to 1.0, but malformed text for a channel makes the whole load
// throw.
TEST(FieldcastSettings, GainAttributes)
{
    SFieldcastSettings s;
    LoadFromBytes(Wrap("<device id=\"a://1\" is_active=\"1\" default_input_index=\"0\">"
                       "<audio_gain channel0=\"0.5\"/></device>\n"),
                  s);
    EXPECT_EQ(s.devices.at("a://1").audio_gain[0], 0.5);
    EXPECT_EQ(s.devices.at("a://1").audio_gain[1], 1.0);
    EXPECT_THROW(LoadFromBytes(Wrap("<device id=\"a://1\" is_active=\"1\" default_input_index=\"0\">"
                                    "<audio_gain channel3=\"loud\"/></device>\n"),
                               s),
                 CQtInvalidFormat);
}

// The root element's name and version are not checked. Missing sections give 0 or empty text, and
// a malformed lenient number such as "x" also gives 0.
TEST(FieldcastSettings, LenientSectionsAndOtherVersions)
{
    SFieldcastSettings s;
    LoadFromBytes("<other version=\"9.9\"><devices_config/></other>", s);
    EXPECT_EQ(s.encoder_hd, 0);
    EXPECT_EQ(s.encoder_speed, 0);
    EXPECT_EQ(s.comp_name, "");
    LoadFromBytes(Wrap("", "<global_config comp_name=\"Cam\" monitor_settings_area_x=\"x\" "
                           "monitor_settings_area_width=\"640\"/>\n"),
                  s);
    EXPECT_EQ(s.encoder_hd, 2);
    EXPECT_EQ(s.encoder_speed, 1);
    EXPECT_EQ(s.comp_name, "Cam");
    EXPECT_EQ(s.monitor_settings_area.areaX, 0);
    EXPECT_EQ(s.monitor_settings_area.areaWidth, 640);
}

// The second device lacks an id, so the load stops after the first device is stored. The
// current-device and global sections, read later, keep their earlier values.
TEST(FieldcastSettings, MissingIdStopsTheLoadKeepingWhatCameBefore)
{
    SFieldcastSettings s;
    s.comp_name = "before";
    s.video_current_device_id = "old";
    try {
        LoadFromBytes(Wrap("<device id=\"a://1\" is_active=\"1\" default_input_index=\"0\"/>\n"
                           "<device is_active=\"1\" default_input_index=\"0\"/>\n",
                           "<current_devices_config video_current_device_id=\"a://1\"/>\n"
                           "<global_config comp_name=\"after\"/>\n"),
                      s);
        FAIL() << "no exception";
    } catch (const CQtXmlNoAttribute& e) {
        EXPECT_STREQ(e.what(), "no such XML attribute id");
    }
    EXPECT_EQ(s.devices.count("a://1"), 1u);
    EXPECT_EQ(s.comp_name, "before");
    EXPECT_EQ(s.video_current_device_id, "old");
}

// Later scalars win, and inputs 1 and 2 from both elements end up together.
TEST(FieldcastSettings, RepeatedIdsMerge)
{
    SFieldcastSettings s;
    LoadFromBytes(Wrap("<device id=\"a://1\" is_active=\"0\" default_input_index=\"1\">"
                       "<input id=\"1\" default_audio_input_index=\"0\"/></device>\n"
                       "<device id=\"a://1\" is_active=\"1\" default_input_index=\"2\">"
                       "<input id=\"2\" default_audio_input_index=\"0\"/></device>\n"),
                  s);
    ASSERT_EQ(s.devices.size(), 1u);
    EXPECT_TRUE(s.devices.at("a://1").is_active);
    EXPECT_EQ(s.devices.at("a://1").default_input_index, 2);
    EXPECT_EQ(s.devices.at("a://1").inputs.size(), 2u);
}

// Covers three paths: a missing file, which leaves settings untouched; a malformed file, whose
// parse error is wrapped in the load message; and an unopenable save target, logged at error
// level.
TEST(FieldcastSettings, PathFailuresAreLogged)
{
    CLogLines log;
    utils::CWLogManager manager(&log);
    QTemporaryDir dir;
    SFieldcastSettings s;
    s.comp_name = "kept";
    const QString missing = dir.filePath("none.xml");
    QVLFieldcastSettings(missing).Load(s);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(
        log.lines[0].text,
        QString("[QVLFieldcastSettings] Unable to load Fieldcast XML file \"%1\" File not opened !!!").arg(missing));
    EXPECT_EQ(s.comp_name, "kept");

    const QString broken = dir.filePath("broken.xml");
    {
        QFile f(broken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<settings><encoder_config></settings>");
    }
    QVLFieldcastSettings(broken).Load(s);
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_TRUE(log.lines[1].text.startsWith(
        QString("[QVLFieldcastSettings] Unable to load Fieldcast XML file \"%1\" (Config parse error (1,").arg(broken)))
        << log.lines[1].text.toStdString();
    EXPECT_TRUE(log.lines[1].text.endsWith(") !!!"));
    EXPECT_EQ(s.comp_name, "kept");

    const QString unwritable = dir.filePath("no/such/folder.xml");
    EXPECT_FALSE(QVLFieldcastSettings(unwritable).Save(s));
    ASSERT_EQ(log.lines.size(), 3u);
    EXPECT_EQ(log.lines[2].level, utils::LogError);
    EXPECT_EQ(log.lines[2].text,
              QString("[QVLFieldcastSettings] Failed to open file \"%1\" for writing").arg(unwritable));
}

// The device without an id makes the load throw, so the file is kept aside byte for byte. The
// following successful save and load leave the copy alone, and QSaveFile leaves no temporary file.
TEST(FieldcastSettings, UnreadableFileIsKeptBesideBeforeItIsSavedOver)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("fieldcast_settings.xml");
    const QByteArray broken = "<settings><devices_config><device is_active=\"1\"/></devices_config></settings>";
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(broken);
    }
    SFieldcastSettings s;
    QVLFieldcastSettings(path).Load(s);
    QFile kept(path + ".bad");
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), broken);

    s.comp_name = "after";
    ASSERT_TRUE(QVLFieldcastSettings(path).Save(s));
    SFieldcastSettings loaded;
    QVLFieldcastSettings(path).Load(loaded);
    EXPECT_EQ(loaded.comp_name, "after");
    kept.seek(0);
    EXPECT_EQ(kept.readAll(), broken) << "a good file leaves the kept copy alone";
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2) << "no temporary file is left";
}

// Open failure returns before the copy step, so no ".bad" file appears.
TEST(FieldcastSettings, MissingFileIsNotKept)
{
    QTemporaryDir dir;
    SFieldcastSettings s;
    QVLFieldcastSettings(dir.filePath("none.xml")).Load(s);
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

// The read-only buffer makes the stream status fail after writing, which Save reports by throwing.
TEST(FieldcastSettings, WriteFailureThrows)
{
    QBuffer readOnly;
    readOnly.open(QIODevice::ReadOnly);
    EXPECT_THROW(QVLFieldcastSettings("unused").Save(readOnly, SFieldcastSettings()), std::runtime_error);
}

TEST(FieldcastSettings, CharactersXmlCannotCarryAreDroppedSoTheFileStaysReadable)
{
    SFieldcastSettings saved = FullRecord();
    // The literal is split so that "\x01e" is not read as one hex escape. The length 9 takes in
    // the terminating NUL, which is also dropped, leaving "Camera".
    saved.comp_name = std::string("Cam\x01"
                                  "era\x1b",
                                  9);
    saved.devices["x://id\x02"].is_active = true;
    SFieldcastSettings loaded;
    LoadFromBytes(SaveToBytes(saved), loaded);
    EXPECT_EQ(loaded.comp_name, "Camera");
    EXPECT_EQ(loaded.devices.count("x://id"), 1u);
    EXPECT_EQ(loaded.devices.size(), saved.devices.size());
    EXPECT_EQ(loaded.encoder_hd, 0);
    EXPECT_EQ(XmlCharactersOnly(QString::fromUtf8("tab\tline\n\xf0\x9f\x8e\xa5")),
              QString::fromUtf8("tab\tline\n\xf0\x9f\x8e\xa5"));
}

namespace {

// The settings document with `depth` elements nested below its root (the root counts as one).
QByteArray Nested(int depth, const QByteArray& padding = {})
{
    // The root counts as one level, so depth - 1 x elements are nested under it.
    const int below = depth - 1;
    return Wrap("<device id=\"a://1\" is_active=\"1\" default_input_index=\"0\"/>\n",
                "<global_config comp_name=\"read\"/>\n" + QByteArray("<x>").repeated(below) +
                    QByteArray("</x>").repeated(below) + padding);
}

// The 7 bytes of "<!--" and "-->" are subtracted so the result is exactly the given size; for
// example, Comment(10) gives "<!--ccc-->".
QByteArray Comment(int bytes) { return "<!--" + QByteArray(bytes - 7, 'c') + "-->"; }

struct SLimitCase {
    const char* what;
    QByteArray file;
    const char* refusal; // empty when the file loads
};

} // namespace

// The exact edges are checked: one more byte or one more level is refused, and a file at both
// limits loads. The static_assert keeps the deepest real structure within the depth limit.
TEST(FieldcastSettings, FilesBeyondTheLimitsAreRefusedBeforeTheyAreRead)
{
    constexpr int kBytes = QVLFieldcastSettings::kMaxFileBytes;
    constexpr int kDepth = QVLFieldcastSettings::kMaxDepth;
    static_assert(kDepth >= 6, "settings, devices_config, device, input, input_audio, input_audio_format");
    const QByteArray atDepth = Nested(kDepth);
    const SLimitCase cases[] = {
        {"40000 levels", Nested(40000), "elements nested deeper than 16"},
        {"one level too deep", Nested(kDepth + 1), "elements nested deeper than 16"},
        {"one byte too large", atDepth + Comment(kBytes + 1 - atDepth.size()), "document larger than 1048576 bytes"},
        {"at both limits", atDepth + Comment(kBytes - atDepth.size()), ""},
    };
    for (const SLimitCase& c : cases) {
        SCOPED_TRACE(c.what);
        CLogLines log;
        utils::CWLogManager manager(&log);
        QTemporaryDir dir;
        const QString path = dir.filePath("fieldcast_settings.xml");
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            ASSERT_EQ(f.write(c.file), c.file.size());
        }
        SFieldcastSettings s;
        s.comp_name = "kept";
        QVLFieldcastSettings(path).Load(s);
        // An accepted file must load without any log line and without leaving a ".bad" copy.
        if (*c.refusal == '\0') {
            EXPECT_TRUE(log.lines.empty());
            EXPECT_EQ(s.comp_name, "read");
            EXPECT_EQ(s.devices.size(), 1u);
            EXPECT_FALSE(QFile::exists(path + ".bad"));
            continue;
        }
        // A refused file must leave settings as they were, log exactly one parse error, and be
        // copied unchanged to ".bad".
        EXPECT_EQ(s.comp_name, "kept") << "nothing of a refused file is read";
        EXPECT_TRUE(s.devices.empty());
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_TRUE(log.lines[0].text.contains(QLatin1String(c.refusal))) << log.lines[0].text.toStdString();
        EXPECT_TRUE(log.lines[0].text.contains(QLatin1String("Config parse error (")))
            << log.lines[0].text.toStdString();
        QFile kept(path + ".bad");
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), c.file);
    }
}
