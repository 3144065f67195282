/*
 * Renders AudioSys output straight into memory and measures it there: peak level, pitch from
 * threshold crossings, and the start and end of tones. The fixture gives each test its own
 * settings and AudioSys over a temporary user folder. Since each render call continues where the
 * last one stopped, a test's order of requests and renders decides what it hears. The last test
 * goes through the stream instead, checking how process fills it and how pausing holds it.
 */
#include "scripts/audio.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "engine/core/rng.h"
#include "engine/io/paths.h"
#include "scripts/settings.h"

using kestro::AudioStream;
using kestro::global_rng;
using kestro::Paths;
using kestro::Settings;
namespace fs = std::filesystem;

namespace {

constexpr double RATE = kestro::AudioSys::MIX_RATE;

// Shares its name with the class under test, which is why that one is written kestro::AudioSys
// throughout.
class AudioSys : public ::testing::Test {
protected:
    AudioSys() {
        dir = fs::temp_directory_path() / ("kestro_audio_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        setenv("KESTRO_USER_DIR", dir.c_str(), 1);
        // The reload has to follow setenv and come before Settings is built, so that the settings
        // belong to the temporary folder and not to the player's own.
        Paths::reload();
        global_rng().set_seed(5);
        settings = std::make_unique<Settings>();
        audio = std::make_unique<kestro::AudioSys>();
    }
    ~AudioSys() override {
        audio.reset();
        settings.reset();
        fs::remove_all(dir);
        unsetenv("KESTRO_USER_DIR");
        // With the variable gone, a second reload stops later tests from using the deleted folder.
        Paths::reload();
    }
    // Left channel of the next `seconds` of output.
    std::vector<float> render(double seconds) {
        std::vector<float> stereo(static_cast<size_t>(seconds * RATE) * 2);
        audio->mix(stereo);
        std::vector<float> left;
        for (size_t i = 0; i < stereo.size(); i += 2) {
            EXPECT_EQ(stereo[i], stereo[i + 1]) << "both channels carry the same value";
            left.push_back(stereo[i]);
        }
        return left;
    }
    // Stretches of output louder than a threshold, as (start, end) seconds; a square tone dips below
    // it for a sample at each flip, so gaps under a millisecond do not split a stretch.
    static std::vector<std::pair<double, double>> tones(const std::vector<float>& s) {
        std::vector<std::pair<double, double>> out;
        size_t last_loud = 0;
        for (size_t i = 0; i < s.size(); ++i) {
            if (std::abs(s[i]) <= 0.02f) continue;
            // Loud samples 100 and 122 stay in one stretch, while 100 and 123 start a second. The
            // end is one past the last loud sample, so a single sample still has a length.
            if (out.empty() || i - last_loud > 22) out.push_back({i / RATE, i / RATE});
            out.back().second = (i + 1) / RATE;
            last_loud = i;
        }
        return out;
    }
    // Upward crossings of +-threshold per second: a pitch measure that ignores small noise.
    static double crossing_rate(const std::vector<float>& s, float threshold) {
        int crossings = 0;
        bool below = true;
        for (float v : s) {
            // After a rise, the signal must fall below -threshold before another can count. At
            // 0.03 the samples 0.04, 0.01, 0.05, -0.04, 0.04 give two crossings, not three.
            if (below && v > threshold) {
                ++crossings;
                below = false;
            } else if (!below && v < -threshold) {
                below = true;
            }
        }
        return crossings / (s.size() / RATE);
    }
    static float peak(const std::vector<float>& s) {
        float p = 0;
        for (float v : s) p = std::max(p, std::abs(v));
        return p;
    }

    fs::path dir;
    std::unique_ptr<Settings> settings;
    std::unique_ptr<kestro::AudioSys> audio;
};

}  // namespace

TEST_F(AudioSys, DisarmedOrStoppedMotorsAreSilentWhateverTheThrottle) {
    audio->motor_start();
    for (double throttle : {0.0, 0.5, 1.0})
        for (double vibe : {0.0, 2.0}) {
            audio->set_motor(throttle, false, 700.0, vibe);
            EXPECT_EQ(peak(render(0.2)), 0.0f) << throttle << " " << vibe;
        }
    audio->set_motor(1.0, true, 700.0, 1.0);
    EXPECT_GT(peak(render(0.2)), 0.05f) << "armed motors sound";
    audio->motor_stop();
    // Asking for an armed motor at full throttle after the stop shows that set_motor alone does
    // not bring the sound back.
    audio->set_motor(1.0, true, 700.0, 1.0);
    render(0.01);  // the low-pass settles
    EXPECT_EQ(peak(render(0.2)), 0.0f) << "motor sound off";
}

TEST_F(AudioSys, PitchRisesWithMotorSpeed) {
    audio->motor_start();
    double last_rate = 0.0;
    for (double motor_mean : {0.15, 0.4, 0.9}) {
        // The three speeds give 115, about 307 and 690 Hz.
        const double blade_hz = motor_mean * 23000.0 / 30.0;
        audio->set_motor(motor_mean, true, blade_hz, 0.0);
        // The first 50 ms are thrown away so that the change from the previous speed does not
        // enter the measurement.
        render(0.05);
        const double rate = crossing_rate(render(1.0), 0.03f);
        // The blade rate grows 2.67 and then 2.25 times between steps, so 1.8 leaves slack. On the
        // first pass last_rate is 0 and any sound will do.
        EXPECT_GT(rate, last_rate * 1.8) << motor_mean;
        EXPECT_GT(rate, blade_hz * 0.8) << "at least one rise per blade pass";
        last_rate = rate;
    }
    // The preset's pitch factor scales the tone too.
    audio->motor_start(2.0);
    audio->set_motor(0.4, true, 0.4 * 23000.0 / 30.0, 0.0);
    render(0.05);
    const double doubled = crossing_rate(render(1.0), 0.03f);
    audio->motor_start(1.0);
    render(0.05);
    EXPECT_GT(doubled, 1.3 * crossing_rate(render(1.0), 0.03f));
}

TEST_F(AudioSys, FullMixNeverClips) {
    settings->data["audio"]["motor_vol"] = 1.0;
    audio->motor_start(1.45);
    audio->set_motor(1.0, true, 28000.0 / 30.0, 2.0);
    float worst = 0.0f;
    for (int round = 0; round < 5; ++round) {
        audio->strike(0.3);
        audio->crash();
        audio->beep(3, 2600.0);
        audio->beep_arm();
        worst = std::max(worst, peak(render(0.4)));
    }
    // mix does not include the stream's volume, so it is applied here. At -6 dB the factor is
    // about 0.501, which lets the raw mix peak near 1.99 before it passes full scale.
    const float out = worst * static_cast<float>(audio->stream().volume());
    EXPECT_LE(out, 1.0f) << "four motors at full speed, strike, crash and beeps";
    EXPECT_GT(out, 0.2f);
    EXPECT_NEAR(audio->stream().volume(), std::pow(10.0, -6.0 / 20.0), 1e-9);

    // The scale is 32767 on both sides, so -1 becomes -32767 and not -32768. Input beyond 1 in
    // size is held at the limit, and NaN becomes silence.
    const struct {
        float in;
        int16_t out;
    } pcm[] = {{0.0f, 0}, {1.0f, 32767}, {-1.0f, -32767}, {3.0f, 32767}, {-7.5f, -32767}, {NAN, 0}};
    for (auto c : pcm) EXPECT_EQ(AudioStream::to_pcm16(c.in), c.out) << c.in;
}

TEST_F(AudioSys, BeepSequencesKeepTheirTimingAndTones) {
    struct Case {
        const char* what;
        void (kestro::AudioSys::*ask)();
        // Seconds from the request: arm sounds for 80 ms, rests for 60 ms, then sounds for 100 ms.
        std::vector<std::pair<double, double>> spans;
        std::vector<double> freqs;
    };
    const Case cases[] = {
        {"arm", &kestro::AudioSys::beep_arm, {{0.0, 0.08}, {0.14, 0.24}}, {1600, 2100}},
        {"disarm", &kestro::AudioSys::beep_disarm, {{0.0, 0.08}, {0.14, 0.26}}, {2100, 1300}},
    };
    for (const Case& c : cases) {
        (audio.get()->*c.ask)();
        // Half a second outlasts both sequences, the longer of which ends at 0.26 s, so the next
        // case starts from silence and its first tone at 0.
        const std::vector<float> s = render(0.5);
        const auto spans = tones(s);
        ASSERT_EQ(spans.size(), c.spans.size()) << c.what;
        for (size_t i = 0; i < spans.size(); ++i) {
            EXPECT_NEAR(spans[i].first, c.spans[i].first, 0.002) << c.what << " tone " << i;
            EXPECT_NEAR(spans[i].second, c.spans[i].second, 0.002) << c.what << " tone " << i;
            // Cutting at the measured ends keeps the pause out of the rate, which would otherwise
            // come out too low.
            const auto from = s.begin() + static_cast<long>(spans[i].first * RATE);
            const auto to = s.begin() + static_cast<long>(spans[i].second * RATE);
            const std::vector<float> tone(from, to);
            // An 80 ms tone at 1600 Hz has 128 rises, so one miscounted rise shifts the rate by
            // 12.5 Hz, well inside the 80 Hz allowed.
            EXPECT_NEAR(crossing_rate(tone, 0.05f), c.freqs[i], 0.05 * c.freqs[i]) << c.what << " tone " << i;
        }
    }

    audio->beep(3, 2600.0);
    const auto spans = tones(render(0.5));
    ASSERT_EQ(spans.size(), 3u);
    // Starts fall at 0, 0.12 and 0.24 s; with the end at 0.31 s the last tone lasts 0.07 s.
    for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(spans[i].first, 0.12 * i, 0.002);
    EXPECT_NEAR(spans[2].second, 0.31, 0.002) << "the last tone ends 0.31 s after the request";
}

TEST_F(AudioSys, BeepsSwitchedOffLeaveStrikeAndCrash) {
    // Changed after AudioSys was built, so the switch has to be read when a beep is requested.
    settings->data["audio"]["beeps"] = false;
    audio->beep(2, 2000.0);
    audio->beep_arm();
    audio->beep_disarm();
    EXPECT_EQ(audio->beeps_queued(), 0u);

    audio->strike(0.3);
    // This render spans the whole 0.09 s burst, so the next one must find nothing left of it.
    const float burst = peak(render(0.09));
    EXPECT_GT(burst, 0.02f);
    EXPECT_LT(peak(render(0.05)), 1e-4f) << "the burst lasts 0.09 s";

    audio->strike(0.18);
    audio->crash();
    const std::vector<float> both = render(0.6);
    const auto spans = tones(both);
    ASSERT_FALSE(spans.empty());
    // A strike alone is over by 0.09 s, so sound after 0.3 s can only come from the crash.
    EXPECT_GT(spans.back().second, 0.3) << "the crash outlasts the burst";
}

TEST_F(AudioSys, FillDrainsBeepsWithoutAFlightAndHoldsWhilePaused) {
    EXPECT_FALSE(audio->stream().is_playing());
    audio->beep(1, 1700.0);
    EXPECT_TRUE(audio->stream().is_playing()) << "a beep starts the player";
    EXPECT_FALSE(audio->motor_on());
    // With a time step of 0 the fill has to go by the free space in the stream, not by elapsed
    // time.
    audio->process(0.0);
    EXPECT_EQ(audio->beeps_queued(), 0u) << "the first fill takes the whole buffer, the beep with it";

    audio->motor_pause(true);
    audio->beep(2, 2400.0);
    audio->process(0.0);
    // Requests are still accepted during a pause, one queue entry per tone, and wait there.
    EXPECT_EQ(audio->beeps_queued(), 2u) << "nothing is generated while paused";
    audio->motor_pause(false);
    EXPECT_FALSE(audio->stream().is_paused());
}
