/*
 * Turns one line of the runner's report into a RunnerEvent, and a cell's outputs into the notebook
 * document's type. parseRunnerLine chooses by the "event" member; a cell event goes on through
 * cellOf, which hands each output to outputFromJson. The small readers at the top answer a missing
 * or mistyped member with an empty, zero or false value, so a line is rejected as a whole only
 * when it has no known event name. No state is kept between lines.
 */
#include "check/runner_events.h"

namespace velnarod::check {
namespace {

using Json = nlohmann::json;

// Pieces are joined without a separator because they carry their own line ends: ["a\n", "b"] gives
// "a\nb". A number or null gives empty text.
std::string textOf(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end()) {
        return {};
    }
    if (it->is_string()) {
        return it->get<std::string>();
    }
    std::string joined;  // nbformat also allows a list of line pieces
    if (it->is_array()) {
        for (const Json& piece : *it) {
            if (piece.is_string()) {
                joined += piece.get<std::string>();
            }
        }
    }
    return joined;
}

// Keeps "no count" apart from a count of 0. A null or a fraction such as 2.0 gives nothing.
std::optional<std::int64_t> countOf(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number_integer()) {
        return std::nullopt;
    }
    return it->get<std::int64_t>();
}

std::size_t sizeOf(const Json& object, const char* key) {
    const std::optional<std::int64_t> n = countOf(object, key);
    // A negative number cast to size_t would become a huge one, so -1 gives 0, the same as a
    // missing member.
    return n && *n > 0 ? static_cast<std::size_t>(*n) : 0;
}

bool flagOf(const Json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

std::vector<std::string> stringsOf(const Json& object, const char* key) {
    std::vector<std::string> items;
    const auto it = object.find(key);
    if (it != object.end() && it->is_array()) {
        for (const Json& item : *it) {
            if (item.is_string()) {
                items.push_back(item.get<std::string>());
            }
        }
    }
    return items;
}

CellResult cellOf(const Json& event) {
    CellResult cell;
    cell.index = sizeOf(event, "index");
    // Only a literal true in "ok" counts as success; an event without it is taken as a failed
    // cell.
    cell.state = flagOf(event, "ok") ? CellState::Ran : CellState::Failed;
    cell.errorName = textOf(event, "ename");
    cell.errorValue = textOf(event, "evalue");
    // Here the traceback is one text, whereas outputFromJson keeps it as a list of strings.
    cell.traceback = textOf(event, "traceback");
    const auto seconds = event.find("seconds");
    // is_number also takes whole numbers, so 2 is read as 2.0.
    cell.seconds = seconds != event.end() && seconds->is_number() ? seconds->get<double>() : 0.0;
    cell.executionCount = countOf(event, "execution_count");
    cell.outputKinds = stringsOf(event, "kinds");
    if (const auto outputs = event.find("outputs"); outputs != event.end() && outputs->is_array()) {
        for (const Json& output : *outputs) {
            if (output.is_object()) {
                cell.outputs.push_back(outputFromJson(output));
            }
        }
    }
    return cell;
}

}  // namespace

notebook::Output outputFromJson(const Json& output) {
    notebook::Output out;
    out.OutputType = textOf(output, "output_type");
    if (const auto data = output.find("data"); data != output.end() && data->is_object()) {
        for (auto it = data->begin(); it != data->end(); ++it) {
            // Line pieces are joined: one string per kind, as the runner sends them.
            out.Data[it.key()] = it->is_array() ? Json(textOf(*data, it.key().c_str())) : *it;
        }
    }
    if (const auto meta = output.find("metadata"); meta != output.end() && meta->is_object()) {
        out.Metadata = *meta;
    }
    out.Name = textOf(output, "name");
    out.Text = textOf(output, "text");
    out.ExecutionCount = countOf(output, "execution_count");
    out.EName = textOf(output, "ename");
    out.EValue = textOf(output, "evalue");
    // Needs a list: a traceback given as a single string leaves this empty.
    out.Traceback = stringsOf(output, "traceback");
    return out;
}

std::optional<RunnerEvent> parseRunnerLine(std::string_view line) {
    // With exceptions off, text that is not JSON gives a discarded value, which is not an object,
    // so stray output ends in nullopt instead of a throw.
    const Json event = Json::parse(line, nullptr, false);
    // contains must come first: operator[] on a const object has no defined result for a key that
    // is not there.
    if (!event.is_object() || !event.contains("event") || !event["event"].is_string()) {
        return std::nullopt;
    }
    const std::string kind = event["event"].get<std::string>();
    RunnerEvent parsed;
    if (kind == "start") {
        parsed.kind = RunnerEvent::Kind::Start;
        parsed.codeCells = sizeOf(event, "cells");
    } else if (kind == "cell") {
        parsed.kind = RunnerEvent::Kind::Cell;
        parsed.cell = cellOf(event);
    } else if (kind == "done") {
        parsed.kind = RunnerEvent::Kind::Done;
    } else if (kind == "failed" || kind == "missing") {
        parsed.kind = kind == "failed" ? RunnerEvent::Kind::Failed : RunnerEvent::Kind::Missing;
        parsed.message = textOf(event, kind == "failed" ? "message" : "module");
    } else {
        return std::nullopt;
    }
    return parsed;
}

}  // namespace velnarod::check
