// Reads arbitrary bytes as a settings file, and checks that what a save writes reads back:
// loading a file, saving what was loaded and loading again gives the same settings, and
// saved single-line values without blanks around them come back unchanged.

#include "settings/config_file.h"

#include <cstdio>
#include <cstdlib>
#include <fuzzer/FuzzedDataProvider.h>

namespace {

void require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "property violated: %s\n", what);
        std::abort();
    }
}

QString consume_value(FuzzedDataProvider& input) {
    const std::string bytes = input.ConsumeRandomLengthString(256);
    return QString::fromUtf8(bytes.data(), static_cast<int>(bytes.size()));
}

// Blank as the reader sees it: Unicode white space and, as in Python, the separators
// U+001C to U+001F.
bool is_blank(QChar c) {
    return c.isSpace() || (c.unicode() >= 0x1C && c.unicode() <= 0x1F);
}

// A value that the file format keeps as it is: one line, nothing blank around it.
bool keeps_unchanged(const QString& value) {
    if (!value.isEmpty() && (is_blank(value.front()) || is_blank(value.back())))
        return false;
    return !value.contains('\n') && !value.contains('\r');
}

bool same(const Settings& a, const Settings& b) {
    return a.device_name == b.device_name && a.mouse_path == b.mouse_path &&
           a.night_mode == b.night_mode && a.sounds_on == b.sounds_on &&
           a.sound_volume == b.sound_volume && a.reverse_north_south == b.reverse_north_south &&
           a.reverse_west_east == b.reverse_west_east &&
           a.reverse_north_south_pier_east == b.reverse_north_south_pier_east &&
           a.reverse_north_south_pier_west == b.reverse_north_south_pier_west &&
           a.move_limit_seconds == b.move_limit_seconds && a.guide_pulse_ms == b.guide_pulse_ms &&
           a.rigs == b.rigs;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    if (input.ConsumeBool()) {
        const std::string rest = input.ConsumeRemainingBytesAsString();
        const std::optional<Settings> loaded =
            parse_settings(QByteArray(rest.data(), static_cast<int>(rest.size())));
        if (!loaded)
            return 0;
        const std::optional<Settings> again = parse_settings(format_settings(*loaded));
        require(again.has_value(), "what was loaded can be saved and read");
        require(same(*loaded, *again), "load, save and load gives the same settings");
        return 0;
    }

    const QString device_name = consume_value(input);
    const QString mouse_path = consume_value(input);
    const std::optional<Settings> read = parse_settings(format_settings({device_name, mouse_path}));
    require(read.has_value(), "a saved file reads back");
    if (keeps_unchanged(device_name))
        require(read->device_name == device_name, "device name reads back unchanged");
    if (keeps_unchanged(mouse_path))
        require(read->mouse_path == mouse_path, "mouse path reads back unchanged");
    return 0;
}
