// Makes the demo pack's sounds: the 31 effects as short mono 16-bit 22050 Hz
// WAVE files (tones, sweeps, noise bursts) and the 6 music tracks as Ogg
// Vorbis melodies. Every file comes out the same on every run.
//
//   sound_maker OUTDIR     writes OUTDIR/Sound/<name>
#include "OggEncoder.h"
#include "SoundFiles.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace
{

using soundfiles::Melody;
using soundfiles::Mix;
using soundfiles::Noise;
using soundfiles::Sine;
using soundfiles::Sweep;

// Effects and music share this rate. It goes to the generators and to the file writers alike,
// since a mismatch would change pitch and length on playback.
const int kRate = 22050;

enum Kind
{
    kTone,
    kSweep,
    kNoise,
    kNoiseAndTone
};

// MakeEffect reads from for tones and sweeps, and to for sweeps and noise with a tone; the table
// holds 0 where a kind ignores the field. seconds must be above zero, because the noise kinds
// divide by it.
struct EffectRecipe
{
    const char* file;
    Kind kind;
    double from; // Hz
    double to;   // Hz (sweeps; the tone under a noise burst)
    double seconds;
    double amplitude;
};

// Distinct pitches and shapes, so that every effect can be told apart.
const EffectRecipe kEffects[] = {
    {"button.wav", kTone, 1200, 0, 0.06, 0.5},
    {"shot_machine.wav", kNoiseAndTone, 0, 180, 0.12, 0.6},
    {"shot_pistol.wav", kNoiseAndTone, 0, 320, 0.15, 0.6},
    {"shot_helicopter.wav", kNoiseAndTone, 0, 140, 0.2, 0.55},
    {"shot_ufo.wav", kSweep, 1800, 600, 0.3, 0.45},
    {"launch_rocket.wav", kSweep, 200, 900, 0.45, 0.5},
    {"launch_mine.wav", kSweep, 500, 250, 0.25, 0.5},
    {"launch_shell.wav", kNoiseAndTone, 0, 90, 0.3, 0.6},
    {"explode_projectile.wav", kNoise, 0, 0, 0.4, 0.7},
    {"explode_veh_small.wav", kNoise, 0, 0, 0.5, 0.7},
    {"explode_veh_big.wav", kNoise, 0, 0, 0.9, 0.8},
    {"explode_vehicle3.wav", kNoiseAndTone, 0, 60, 0.7, 0.75},
    {"fireball_launch.wav", kSweep, 300, 1400, 0.35, 0.5},
    {"fireball_blast.wav", kNoiseAndTone, 0, 110, 0.6, 0.7},
    {"scream_male_1.wav", kSweep, 260, 180, 0.5, 0.45},
    {"scream_male_2.wav", kSweep, 300, 200, 0.55, 0.45},
    {"scream_male_3.wav", kSweep, 240, 150, 0.6, 0.45},
    {"scream_male_4.wav", kSweep, 320, 220, 0.45, 0.45},
    {"scream_fem_1.wav", kSweep, 700, 480, 0.5, 0.45},
    {"scream_fem_2.wav", kSweep, 820, 560, 0.55, 0.45},
    {"scream_fem_3.wav", kSweep, 640, 420, 0.6, 0.45},
    {"bite1.wav", kNoiseAndTone, 0, 420, 0.12, 0.6},
    {"bite2.wav", kNoiseAndTone, 0, 380, 0.14, 0.6},
    {"bite3.wav", kNoiseAndTone, 0, 460, 0.1, 0.6},
    {"spawn_bonus.wav", kSweep, 600, 1600, 0.3, 0.4},
    {"take_bonus.wav", kSweep, 900, 2200, 0.25, 0.4},
    {"hit_crate.wav", kNoiseAndTone, 0, 240, 0.1, 0.55},
    {"hit_rock.wav", kNoiseAndTone, 0, 130, 0.12, 0.6},
    {"hit_vehicle.wav", kNoiseAndTone, 0, 520, 0.12, 0.55},
    {"worm_roar.wav", kSweep, 110, 55, 1.2, 0.7},
    {"shot_octopus.wav", kSweep, 1000, 400, 0.2, 0.45},
};

// One round lasts the number of notes times noteSeconds, and main writes two rounds: 16 notes of
// 0.25 s make a track of about 8 s.
struct MusicRecipe
{
    const char* file;
    int channels;
    double noteSeconds;
    std::vector<double> notes; // Hz, 0 a rest
};

// Pitches in Hz, tuned to A4 = 440. An octave doubles the value, as from A3 at 220 to A4, which is
// why main can halve a note to get its bass.
const double C4 = 261.63, D4 = 293.66, E4 = 329.63, F4 = 349.23, G4 = 392.00, A4 = 440.00, B4 = 493.88;
const double C5 = 523.25, D5 = 587.33, E5 = 659.25, G3 = 196.00, A3 = 220.00;

const MusicRecipe kMusic[] = {
    {"gameplay1.ogg", 1, 0.25, {C4, E4, G4, E4, A4, G4, E4, D4, C4, E4, G4, C5, B4, G4, E4, 0}},
    {"gameplay2.ogg", 1, 0.2, {A3, C4, E4, A4, G4, E4, C4, E4, D4, F4,
                               A4, D5, C5, A4, F4, 0,  A3, E4, A4, E4}},
    {"nitro.ogg", 1, 0.12, {E4, G4, B4, E5, D5, B4, G4, E4, E4, G4, B4, E5, D5, B4, A4, G4}},
    {"startmenu.ogg", 2, 0.4, {C4, G4, E4, G4, A3, E4, C4, E4, F4, A4, G4, 0}},
    {"gameplay3.ogg", 1, 0.22, {D4, F4, A4, D5, C5, A4, F4, A4, G3, D4, G4, B4, A4, F4, D4, 0}},
    {"killboss.ogg", 1, 0.15, {A3, A3, C4, A3, D4, A3, E4, D4, A3, A3, C4, A3, G4, E4, D4, C4}},
};

// Returns mono samples at kRate. The seed matters to the two noise kinds alone; tones and sweeps
// depend on the recipe only.
std::vector<int16_t> MakeEffect(const EffectRecipe& recipe, uint32_t seed)
{
    switch (recipe.kind)
    {
    case kTone:
    {
        std::vector<int16_t> tone = Sine(recipe.from, recipe.seconds, kRate, 1, recipe.amplitude);
        // A short linear fade-out keeps the click short.
        for (size_t i = 0; i < tone.size(); i++)
        {
            // The factor falls from 1 at the first sample to 1/size at the last; in a tone of 1000
            // samples, sample 500 is halved. It never exceeds 1, so the plain cast cannot
            // overflow.
            tone[i] = int16_t(tone[i] * double(tone.size() - i) / double(tone.size()));
        }
        return tone;
    }
    case kSweep:
        return Sweep(recipe.from, recipe.to, recipe.seconds, kRate, recipe.amplitude);
    case kNoise:
        // Dividing by the length makes the burst fade to about e^-6, or 0.25 % of its start,
        // whether it lasts 0.4 s or 0.9 s.
        return Noise(recipe.seconds, kRate, recipe.amplitude, seed, 6.0 / recipe.seconds);
    case kNoiseAndTone:
    {
        std::vector<int16_t> burst =
            Noise(recipe.seconds, kRate, recipe.amplitude * 0.6, seed, 5.0 / recipe.seconds);
        // The tone slides down to 70 % of its pitch, so 180 Hz ends near 126 Hz. It has the same
        // length and rate as the burst, so Mix does not have to lengthen anything, and it clamps
        // where the two add up too high.
        Mix(&burst, Sweep(recipe.to, recipe.to * 0.7, recipe.seconds, kRate, recipe.amplitude * 0.5));
        return burst;
    }
    }
    return {};
}

// A directory that is already there counts as success, so the tool can run again over its own
// output. errno is looked at only after mkdir has failed.
bool MakeDirectory(const std::string& path)
{
    return mkdir(path.c_str(), 0755) == 0 || errno == EEXIST;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: sound_maker OUTDIR\n");
        return 2;
    }
    const std::string out = argv[1];
    const std::string sounds = out + "/Sound/";
    // The outer directory has to come first, since mkdir makes a single level.
    if (!MakeDirectory(out) || !MakeDirectory(sounds))
    {
        std::fprintf(stderr, "sound_maker: cannot make %s\n", sounds.c_str());
        return 1;
    }
    // The seed advances for every recipe, noisy or not: explode_projectile.wav, the ninth, gets 9.
    // Inserting or moving a recipe therefore changes the noise of the effects after it.
    uint32_t seed = 1;
    for (const EffectRecipe& recipe : kEffects)
    {
        const std::vector<int16_t> samples = MakeEffect(recipe, seed++);
        if (!soundfiles::WriteFile(sounds + recipe.file, soundfiles::MakePcmWave(kRate, 1, 16, samples)))
        {
            std::fprintf(stderr, "sound_maker: cannot write %s\n", recipe.file);
            return 1;
        }
    }
    for (const MusicRecipe& recipe : kMusic)
    {
        std::vector<int16_t> melody = Melody(recipe.notes, recipe.noteSeconds, kRate, recipe.channels, 0.35);
        // Two rounds of the tune, with a bass an octave down under the second.
        std::vector<int16_t> twice = melody;
        twice.insert(twice.end(), melody.begin(), melody.end());
        std::vector<double> bass;
        for (double note : recipe.notes)
        {
            // A rest stays a rest, since half of 0 is 0.
            bass.push_back(note / 2.0);
        }
        std::vector<int16_t> low = Melody(bass, recipe.noteSeconds, kRate, recipe.channels, 0.2);
        // Silence as long as the first round pushes the bass under the second. The size counts
        // samples of all channels, so stereo pairs stay aligned, and low ends up exactly as long
        // as twice.
        low.insert(low.begin(), melody.size(), 0);
        // Peaks of 0.35 and 0.2 add up to 0.55 of full scale, so the clamp in Mix does not cut the
        // music.
        Mix(&twice, low);
        std::vector<uint8_t> ogg;
        if (!soundfiles::EncodeOggVorbis(twice, kRate, recipe.channels, 0.2f, &ogg) ||
            !soundfiles::WriteFile(sounds + recipe.file, ogg))
        {
            std::fprintf(stderr, "sound_maker: cannot make %s\n", recipe.file);
            return 1;
        }
    }
    return 0;
}
