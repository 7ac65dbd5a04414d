// Writes a known settings record to the file named on the command line, for the Python reader.
#include "vl_fieldcast_settings/QVLFieldcastSettings.h"

#include <QtCore/QString>

using namespace vl_fieldcast_settings;

// Exit codes: 2 for a wrong argument count, 1 when Save fails, 0 when the file was written.
int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    SFieldcastSettings s;
    s.encoder_hd = 2;
    s.encoder_speed = 1;
    SDeviceInfo& card = s.devices["decklink://card-2"];
    card.is_active = true;
    card.default_input_index = 1;
    // Very small and very large numbers, negative keys and indexes, and ids and names holding &,
    // <, >, quotes and a non-ASCII UTF-8 character make the written file cover number formatting
    // and escaping at their edges.
    card.audio_gain[0] = 0.25;
    card.audio_gain[1] = 0.0000001;
    card.audio_gain[2] = 1234567.0;
    card.inputs[1].default_audio_input_index = -1;
    card.inputs[1].audio_inputs[-1].formats[7] = {2, 3};
    card.inputs[1].audio_inputs[-1].auto_default_format_index = true;
    s.devices["avf://a&b<c>\"d"].is_active = false;
    s.video_current_device_id = "decklink://card-2";
    s.comp_name = "Caf\xc3\xa9 <1> & \"2\"";
    s.monitor_settings_area = {true, -5, 6, 7, 8};
    return QVLFieldcastSettings(QString::fromLocal8Bit(argv[1])).Save(s) ? 0 : 1;
}
