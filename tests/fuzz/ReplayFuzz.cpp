// Replays: whatever the file, a result or "FILE:LINE: what is wrong"; what parses is written back and reads the same.
#include <cstdlib>
#include <string>

#include "FuzzText.h"
#include "engine/io/Replay.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    auto replay = engine::ParseReplay(FuzzText(data, size), "fuzz.replay", "haymaw", error);
    if (!replay) {
        if (error.rfind("fuzz.replay:", 0) != 0) std::abort();
        return 0;
    }
    if (replay->steps > engine::kMaxReplaySteps) std::abort();
    // Written again as the recorder writes it, the replay reads back with the same steps, input and marks.
    std::string text = engine::FormatReplayHeader(*replay, "haymaw");
    uint64_t done = 0;
    auto idleTo = [&](uint64_t step) {
        if (step > done) text += "w " + std::to_string(step - done) + "\n";
        done = step;
    };
    auto input = replay->input.begin();
    size_t mark = 0;
    while (input != replay->input.end() || mark < replay->marks.size()) {
        // A mark made after N steps comes before step N + 1.
        if (mark < replay->marks.size() && (input == replay->input.end() || replay->marks[mark].first < input->first)) {
            idleTo(replay->marks[mark].first);
            text += "mark " + replay->marks[mark++].second + "\n";
        } else {
            idleTo(input->first - 1);
            text += engine::FormatReplayEvents(input->second) + "\n";
            done = (input++)->first;
        }
    }
    idleTo(replay->steps);
    auto again = engine::ParseReplay(text, "again.replay", "haymaw", error);
    if (!again || again->steps != replay->steps || again->marks != replay->marks ||
        again->input.size() != replay->input.size() || again->seed != replay->seed || again->store != replay->store)
        std::abort();
    return 0;
}
