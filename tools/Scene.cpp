/*
 * Reads a scene, a JSON object of sections, and applies it to the simulated host. applyFile reads
 * a file of bounded size, applyText parses it, and apply checks every top-level key against
 * sections() before running each present section's loader in that list's order, not the file's.
 * loadParams resolves each entry's parameter by index, key or name (optionally within a group),
 * turns its value or keyframes into ParamValue through parseValue according to the parameter's
 * type, and stores them in Params. Errors are thrown as scene::Error with a location prefix built
 * by fail, and data handles made for an entry that fails are disposed by PendingHandles.
 */
#include "Scene.h"

#include "ParamKeys.h"
#include "SceneAnimation.h"
#include "SceneAudio.h"
#include "SceneComp.h"
#include "SceneMaps.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <vector>

namespace scene {

using hostsim::Params;
using hostsim::ParamValue;
using nlohmann::json;

namespace {

[[noreturn]] void fail(const std::string& where, const std::string& what) { throw Error(where + ": " + what); }

// Empty parts are kept: "a//b" gives "a", "", "b", and "a/" ends with an empty part, because the
// loop also runs at start == size.
std::vector<std::string> splitPath(const std::string& path) {
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    while (start <= path.size()) {
        std::string::size_type slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        parts.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    return parts;
}

// The name a parameter is found by: its own, or the label of an unnamed
// checkbox ("Manual Offset").
std::string lookupName(const Params& params, int index) {
    const PF_ParamDef& d = params.definition(index);
    // An unnamed checkbox is found by its label instead.
    if (d.name[0] == 0 && d.param_type == PF_Param_CHECKBOX) return params.checkboxLabel(index);
    return d.name;
}

bool groupMatches(const std::vector<std::string>& path, const std::string& group) {
    // An empty group matches only a parameter with an empty group path.
    if (group.empty()) return path.empty();
    std::vector<std::string> want = splitPath(group);
    if (want.size() > path.size()) return false;
    // The group's parts are compared with the end of the path, so "B/C" matches A/B/C but not
    // B/C/D.
    return std::equal(want.rbegin(), want.rend(), path.rbegin());
}

std::string joinPath(const std::vector<std::string>& path) {
    std::string s;
    for (const std::string& p : path) s += (s.empty() ? "" : "/") + p;
    return s;
}

const char* kindOf(const json& j) { return j.type_name(); }

double number(const json& j, const std::string& what) {
    // Integers count as numbers and are read as double.
    if (!j.is_number()) throw Error(what + " must be a number, not " + kindOf(j));
    return j.get<double>();
}

// Owns handles made while a value is parsed until they are handed over.
struct PendingHandles {
    hostsim::HandleTable& table;
    std::vector<PF_Handle> handles;
    ~PendingHandles() {
        for (PF_Handle h : handles)
            if (table.valid(h)) table.dispose(h);
    }
    void release() { handles.clear(); }
};

PF_Handle arbitraryData(Params& params, int index, const json& j, hostsim::HandleTable& table) {
    // The object must hold exactly one key, "texts" or "hex".
    if (!j.is_object() || j.size() != 1 || (!j.contains("texts") && !j.contains("hex")))
        throw Error("arbitrary data must be {\"texts\": [...]} or {\"hex\": \"...\"}");
    std::vector<unsigned char> bytes;
    if (j.contains("hex")) {
        const json& h = j["hex"];
        if (!h.is_string()) throw Error("\"hex\" must be a string");
        std::string s = h.get<std::string>();
        // Each byte takes two hexadecimal digits, so an odd count cannot be read.
        if (s.size() % 2) throw Error("\"hex\" needs an even number of digits");
        for (std::size_t i = 0; i < s.size(); i += 2) {
            char* end = nullptr;
            std::string pair = s.substr(i, 2);
            long v = std::strtol(pair.c_str(), &end, 16);
            // A pair such as "0g" stops strtol at 'g', which this rejects.
            if (*end) throw Error("\"hex\" holds a character that is not a hexadecimal digit");
            bytes.push_back(static_cast<unsigned char>(v));
        }
    } else {
        const json& texts = j["texts"];
        if (!texts.is_array() || texts.empty()) throw Error("\"texts\" must be a list of strings");
        PF_Handle def = params.definition(index).u.arb_d.dephault;
        std::size_t size = def ? table.size(def) : 0;
        // The default data's size is split into equal fields, one per text: 64 bytes for 2 texts
        // gives two 32-byte fields.
        if (size == 0 || size % texts.size())
            throw Error("the default data (" + std::to_string(size) + " bytes) does not split into " +
                        std::to_string(texts.size()) + " text fields");
        std::size_t field = size / texts.size();
        // The bytes start zeroed, so each text is followed by zeros up to the end of its field.
        bytes.assign(size, 0);
        for (std::size_t i = 0; i < texts.size(); ++i) {
            if (!texts[i].is_string()) throw Error("\"texts\" must be a list of strings");
            std::string t = texts[i].get<std::string>();
            // A text must leave at least one zero byte in its field, so a 32-byte field holds at
            // most 31 characters.
            if (t.size() >= field)
                throw Error("text " + std::to_string(i + 1) + " is longer than " + std::to_string(field - 1) +
                            " characters");
            std::memcpy(bytes.data() + i * field, t.data(), t.size());
        }
    }
    PF_Handle h = table.create(bytes.size(), true);
    if (!h) throw Error("out of memory");
    // Hex data with no digits makes a handle of size 0 and skips the copy.
    if (!bytes.empty()) std::memcpy(*h, bytes.data(), bytes.size());
    return h;
}

}  // namespace

A_Time keyTime(const json& key, const hostsim::Host& host, const std::string& where) {
    // const_cast lets nextInData be called through the const host reference.
    const PF_InData& in = const_cast<hostsim::Host&>(host).nextInData();
    const bool hasTime = key.contains("time"), hasFrame = key.contains("frame");
    // Exactly one of "time" and "frame" must be given; both or neither fail.
    if (hasTime == hasFrame) fail(where, "a keyframe needs exactly one of \"time\" (seconds) or \"frame\"");
    if (hasFrame) {
        const json& f = key["frame"];
        if (!f.is_number_integer()) fail(where, "\"frame\" must be an integer");
        // In double, so that no product wraps; the range is that of "time".
        const double frame = f.is_number_unsigned() ? double(f.get<unsigned long long>()) : double(f.get<long long>());
        const double units = frame * in.time_step;
        // Results beyond ±2e9 units are rejected, then the rest is truncated: frame 50 at a step
        // of 1 and scale 25 gives 50/25.
        if (std::fabs(units) > 2e9) fail(where, "\"frame\" is out of range");
        return {static_cast<A_long>(units), in.time_scale};
    }
    double s = 0;
    try {
        s = number(key["time"], "\"time\"");
    } catch (const Error& e) {
        fail(where, e.what());
    }
    // Seconds are scaled and rounded: 2.0 s at scale 25 gives 50 units; a NaN or infinite product
    // is rejected.
    double units = s * in.time_scale;
    if (!std::isfinite(units) || std::fabs(units) > 2e9) fail(where, "\"time\" is out of range");
    return {static_cast<A_long>(std::llround(units)), in.time_scale};
}

void checkKeys(const json& entry, std::initializer_list<const char*> allowed, const std::string& where) {
    for (auto it = entry.begin(); it != entry.end(); ++it) {
        bool ok = false;
        // Each key of the entry must be one of the allowed names; the first unknown key fails,
        // with a suggestion from closestWords.
        for (const char* a : allowed) ok = ok || it.key() == a;
        if (!ok) {
            std::vector<std::string> words(allowed.begin(), allowed.end());
            fail(where, "unknown key \"" + it.key() + "\"" + didYouMean(it.key(), words) +
                            " (allowed: " + listWords(words) + ")");
        }
    }
}

int entryLayer(const json& e, std::initializer_list<const char*> allowed, const std::string& where,
               hostsim::Comp& comp) {
    // The layer key is checked before the others, so an entry without it gets that message rather
    // than an unknown-key error.
    if (!e.is_object() || !e.contains("layer") || !e["layer"].is_string())
        fail(where, "an entry names a \"layer\" of the composition");
    checkKeys(e, allowed, where);
    int id = 0;
    if (!comp.layerByName(e["layer"].get<std::string>(), id))
        fail(where, "no layer named \"" + e["layer"].get<std::string>() + "\"");
    return id;
}

std::string listWords(const std::vector<std::string>& words) {
    std::string s;
    // Words are quoted and joined with commas: a and b give "a", "b".
    for (const std::string& w : words) s += (s.empty() ? "\"" : ", \"") + w + "\"";
    return s;
}

std::string didYouMean(const std::string& word, const std::vector<std::string>& candidates) {
    const std::vector<std::string> near = tools::closestWords(word, candidates);
    // With no close word the suggestion is empty and the message has no extra clause.
    return near.empty() ? "" : "; did you mean " + listWords(near) + "?";
}

// ------------------------------------------------------------------ sections
const std::vector<Section>& sections() {
    // Sections that define what parameters refer to (composition, layers,
    // masks, audio) go before "params".
    static const std::vector<Section> list = {
        {"composition", loadComposition},
        {"pixels", loadPixels},
        {"masks", loadMasks},
        {"audio", loadAudio},
        {"params", loadParams},
        {"interpolation", loadInterpolation},
    };
    // The list is built once; a loader later in the list can rely on sections earlier in it having
    // been applied.
    return list;
}

void apply(const json& scene, Context& context) {
    const std::string& src = context.source;
    // A scene that is not an object fails before any section is applied.
    if (!scene.is_object()) fail(src, "a scene must be a JSON object of sections");
    for (auto it = scene.begin(); it != scene.end(); ++it) {
        // "comment" is accepted so that a scene can carry notes; no loader reads it.
        bool known = it.key() == "comment";
        // All top-level keys are checked before any section loads, so an unknown section fails
        // without changing the host.
        for (const Section& s : sections()) known = known || it.key() == s.name;
        if (!known) {
            std::vector<std::string> names{"comment"};
            for (const Section& s : sections()) names.push_back(s.name);
            fail(src, "unknown section \"" + it.key() + "\"" + didYouMean(it.key(), names) +
                          " (a scene has the sections " + listWords(names) + ")");
        }
    }
    // Sections run in the order of sections(), whatever their order in the file.
    for (const Section& s : sections()) {
        if (!scene.contains(s.name)) continue;
        try {
            s.load(scene[s.name], context);
        } catch (const json::exception& e) {
            // A value of the wrong kind that a loader did not check itself.
            fail(src + ": \"" + s.name + "\"", plainJsonMessage(e));
        }
    }
}

std::string plainJsonMessage(const std::exception& e) {
    // The library prefixes its messages with "[json.exception.kind.N] ".
    std::string m = e.what();
    // Only a message that starts with the prefix loses it, up to its first "] ".
    if (m.rfind("[json.exception.", 0) == 0) {
        const std::size_t end = m.find("] ");
        if (end != std::string::npos) m = m.substr(end + 2);
    }
    return m;
}

void applyText(const std::string& text, Context& context) {
    json doc;
    try {
        // Numbers too large for a double also fail here, as parse errors.
        doc = json::parse(text);
    } catch (const json::exception& e) {  // syntax, and numbers beyond a double (1e400)
        fail(context.source, "not valid JSON: " + plainJsonMessage(e));
    }
    scene::apply(doc, context);
}

// Scenes are small texts: a larger file (a picture, a device given by
// mistake) is refused once this much is read, not read whole.
constexpr std::size_t kMaxSceneBytes = std::size_t(64) << 20;

void applyFile(const std::string& path, Context& context) {
    // Binary mode reads the bytes as they are.
    std::ifstream f(path, std::ios::binary);
    if (!f) throw Error(path + ": cannot open the scene file");
    std::string text;
    std::vector<char> buf(std::size_t(1) << 16);
    // errno is cleared so that a read error message can only show a code set while reading.
    errno = 0;
    // The loop also takes the last, partial chunk, for which read fails but gcount is above 0.
    while (f.read(buf.data(), std::streamsize(buf.size())) || f.gcount() > 0) {
        const std::size_t n = std::size_t(f.gcount());
        // text never exceeds the limit, so the subtraction cannot wrap; the file is refused as
        // soon as the next chunk would pass 64 MiB.
        if (n > kMaxSceneBytes - text.size()) throw Error(path + ": larger than 64 MiB, not a scene file");
        text.append(buf.data(), n);
    }
    // A directory opens but cannot be read.
    if (f.bad())
        throw Error(path + ": cannot read the scene file" +
                    (errno ? " (" + std::string(std::strerror(errno)) + ")" : ""));
    // A source already given, such as the default scene's name, is kept.
    if (context.source.empty()) context.source = path;
    applyText(text, context);
}

// ------------------------------------------------------------------ params
std::string describe(const Params& params, int index) {
    const std::string name = lookupName(params, index);
    const std::string key = tools::paramKey(index);
    // The key is shown only when the parameter count matches the key table.
    if (key.empty() || params.count() != int(tools::paramKeys().size()))
        return "\"" + name + "\" (index " + std::to_string(index) + ")";
    return "\"" + name + "\" (index " + std::to_string(index) + ", key \"" + key + "\")";
}

namespace {
std::string suggestParams(const Params& params, const std::string& word) {
    std::vector<std::string> words;
    // Candidates are keys when the effect's parameters match the key table, otherwise names; index
    // 0 and parameters without values are left out.
    const bool keyed = params.count() == int(tools::paramKeys().size());
    for (int i = 1; i < params.count(); ++i) {
        if (!Params::hasValue(params.definition(i).param_type)) continue;
        words.push_back(keyed ? tools::paramKey(i) : lookupName(params, i));
    }
    const std::vector<std::string> near = tools::closestWords(word, words);
    // With no close word the user is pointed to --list-params.
    if (near.empty()) return " (vemaro-render --list-params lists every key)";
    std::string s;
    for (const std::string& n : near) s += (s.empty() ? "" : ", ") + ("\"" + n + "\"");
    return "; did you mean " + s + "?";
}
}  // namespace

int findParam(const Params& params, const json& ref, const std::string* group) {
    const int count = params.count();
    // Any index from 0 to count - 1 is accepted here; loadParams rejects 0 itself.
    if (ref.is_number_integer()) {
        long long i = ref.get<long long>();
        if (i < 0 || i >= count) throw Error("no parameter has index " + std::to_string(i));
        return static_cast<int>(i);
    }
    if (!ref.is_string()) throw Error("\"param\" must be an index or a name, not " + std::string(kindOf(ref)));
    const std::string name = ref.get<std::string>();
    // A key is tried first, only without a group and only when the count matches the key table;
    // otherwise, or when no key matches, lookup falls back to names.
    if (!group && count == int(tools::paramKeys().size())) {
        const int byKey = tools::paramByKey(name);
        if (byKey > 0) return byKey;
    }
    std::vector<int> found;
    // Name lookup skips parameters that hold no value and, given a group, those outside it.
    for (int i = 1; i < count; ++i) {
        if (!Params::hasValue(params.definition(i).param_type) || lookupName(params, i) != name) continue;
        if (group && !groupMatches(params.groupPath(i), *group)) continue;
        found.push_back(i);
    }
    const std::string inGroup = group ? " in group \"" + *group + "\"" : "";
    if (found.empty()) throw Error("no parameter is named \"" + name + "\"" + inGroup + suggestParams(params, name));
    // A name shared by several parameters fails, listing each by key, or by index when it has
    // none, with its group path.
    if (found.size() > 1) {
        std::string list;
        for (int i : found) {
            std::string path = joinPath(params.groupPath(i));
            const std::string key = tools::paramKey(i);
            list += (list.empty() ? "" : ", ") + (key.empty() ? std::to_string(i) : "\"" + key + "\"") +
                    (path.empty() ? "" : " in \"" + path + "\"");
        }
        throw Error("\"" + name + "\"" + inGroup + " is ambiguous: it names several parameters (" + list +
                    "); give its key");
    }
    return found.front();
}

ParamValue parseValue(Params& params, int index, const json& j, Context& context) {
    const PF_ParamDef& d = params.definition(index);
    ParamValue v;
    // Each type reads its own JSON form into v; types not listed keep an empty value, and
    // checkValue judges the result.
    switch (d.param_type) {
        case PF_Param_SLIDER:
        case PF_Param_FIX_SLIDER:
        case PF_Param_FLOAT_SLIDER:
        case PF_Param_ANGLE: v.v[0] = number(j, "the value"); break;
        case PF_Param_CHECKBOX:
            if (!j.is_boolean()) throw Error(std::string("the value must be true or false, not ") + kindOf(j));
            v.v[0] = j.get<bool>() ? 1 : 0;
            break;
        case PF_Param_POPUP:
            if (j.is_string()) {
                const std::vector<std::string> items = params.popupItems(index);
                const std::string want = j.get<std::string>();
                int choice = 0;
                for (std::size_t i = 0; i < items.size(); ++i)
                    if (items[i] == want && want != "(-") choice = static_cast<int>(i) + 1;
                if (!choice) {
                    std::string list;
                    for (const std::string& it : items)
                        if (it != "(-") list += (list.empty() ? "\"" : ", \"") + it + "\"";
                    throw Error("\"" + want + "\" is not one of its items (" + list + ")");
                }
                // Choices count from 1.
                v.v[0] = choice;
            } else {
                // A number is taken as the choice as it stands and checked only by checkValue.
                v.v[0] = number(j, "the value (a choice number or an item)");
            }
            break;
        case PF_Param_COLOR:
            if (j.is_string()) {
                std::string s = j.get<std::string>();
                unsigned r = 0, g = 0, b = 0;
                char extra = 0;
                // Seven characters and a scanf result of 3 mean nothing follows the digits, so
                // "#ff8000" gives red 255, green 128, blue 0.
                if (s.size() != 7 || std::sscanf(s.c_str(), "#%2x%2x%2x%c", &r, &g, &b, &extra) != 3)
                    throw Error("a colour text must read #rrggbb");
                // v[0] holds alpha, set to 255 for a colour text; red, green and blue follow.
                v.v[0] = 255, v.v[1] = r, v.v[2] = g, v.v[3] = b;
            } else {
                if (!j.is_array() || (j.size() != 3 && j.size() != 4))
                    throw Error("a colour must be [r, g, b], [r, g, b, a] or \"#rrggbb\"");
                v.v[1] = number(j[0], "red");
                v.v[2] = number(j[1], "green");
                v.v[3] = number(j[2], "blue");
                // Without a fourth number alpha is 255.
                v.v[0] = j.size() == 4 ? number(j[3], "alpha") : 255;
            }
            break;
        case PF_Param_POINT:
            if (j.is_object()) {
                if (j.size() != 1 || !j.contains("percent") || !j["percent"].is_array() || j["percent"].size() != 2)
                    throw Error("a point must be [x, y] in layer pixels or {\"percent\": [x, y]}");
                hostsim::ParamFrame f = params.frame();
                // Percent is of the parameter frame's size: {"percent": [50, 25]} on a 640 by 360
                // frame gives (320, 90).
                v.v[0] = number(j["percent"][0], "x") / 100.0 * f.width;
                v.v[1] = number(j["percent"][1], "y") / 100.0 * f.height;
            } else {
                if (!j.is_array() || j.size() != 2)
                    throw Error("a point must be [x, y] in layer pixels or {\"percent\": [x, y]}");
                v.v[0] = number(j[0], "x");
                v.v[1] = number(j[1], "y");
            }
            break;
        case PF_Param_LAYER:
            if (j.is_null()) {
                v.v[0] = hostsim::kLayerNone;
            } else if (j.is_string()) {
                int id = 0;
                // Names are looked up only through the context's layerByName; a context without
                // one rejects every name.
                if (!context.layerByName || !context.layerByName(j.get<std::string>(), id))
                    throw Error("no layer is named \"" + j.get<std::string>() + "\"");
                v.v[0] = id;
            } else {
                v.v[0] = number(j, "the value (a layer id or name)");
            }
            break;
        case PF_Param_PATH: v.v[0] = number(j, "the value (a mask id)"); break;
        // The handle created here belongs to the value until a caller takes it or it is disposed
        // below.
        case PF_Param_ARBITRARY_DATA: v.data = arbitraryData(params, index, j, context.host.handles()); break;
        default: break;
    }
    std::string problem = params.checkValue(index, v);
    if (!problem.empty()) {
        // The value is dropped on a failed check, so its data handle is disposed here, since no
        // caller will see it.
        if (v.data) context.host.handles().dispose(v.data);
        throw Error(problem);
    }
    return v;
}

void loadParams(const json& section, Context& context) {
    Params& params = context.host.get<Params>();
    const std::string src = context.source.empty() ? "scene" : context.source;
    if (!section.is_array()) fail(src, "\"params\" must be a list of entries");
    // A count of 1 or less means only the input layer at index 0 is registered.
    if (params.count() <= 1) fail(src, "the effect has registered no parameters");

    for (std::size_t n = 0; n < section.size(); ++n) {
        const json& entry = section[n];
        std::string where = src + ": params[" + std::to_string(n) + "]";
        if (!entry.is_object() || !entry.contains("param")) fail(where, "an entry needs \"param\"");
        // Unknown keys fail before the parameter is looked up.
        checkKeys(entry, {"param", "group", "value", "keyframes"}, where);

        std::string group;
        if (entry.contains("group")) {
            if (!entry["group"].is_string()) fail(where, "\"group\" must be a text");
            group = entry["group"].get<std::string>();
        }
        int index = 0;
        try {
            index = findParam(params, entry["param"], entry.contains("group") ? &group : nullptr);
        } catch (const Error& e) {
            fail(where, e.what());
        }
        where += " " + describe(params, index);
        // Index 0 is reachable only by number, as findParam accepts it.
        if (index == 0) fail(where, "the input layer is always the effect's own layer");
        if (!Params::hasValue(params.definition(index).param_type))
            fail(where, std::string("a ") + Params::typeName(params.definition(index).param_type) + " holds no value");
        // Exactly one of "value" and "keyframes" must be present.
        if (entry.contains("value") == entry.contains("keyframes"))
            fail(where, "give either \"value\" or \"keyframes\"");

        // pending collects each data handle created for this entry, so a failure later in the
        // entry disposes them all.
        PendingHandles pending{context.host.handles(), {}};
        try {
            if (entry.contains("value")) {
                ParamValue v = parseValue(params, index, entry["value"], context);
                if (v.data) pending.handles.push_back(v.data);
                params.setValue(index, v);
            } else {
                // Only parameters that can vary take keyframes.
                if (!params.canVary(index)) fail(where, "cannot be animated");
                const json& keys = entry["keyframes"];
                if (!keys.is_array() || keys.empty()) fail(where, "\"keyframes\" must be a non-empty list");
                std::vector<hostsim::Keyframe> list;
                for (std::size_t k = 0; k < keys.size(); ++k) {
                    const std::string at = where + " keyframe " + std::to_string(k + 1);
                    if (!keys[k].is_object() || !keys[k].contains("value")) fail(at, "a keyframe needs \"value\"");
                    checkKeys(keys[k], {"time", "frame", "value"}, at);
                    hostsim::Keyframe key;
                    key.time = keyTime(keys[k], context.host, at);
                    // Times must rise strictly; two keyframes at the same time fail.
                    if (!list.empty() && !hostsim::timeLess(list.back().time, key.time))
                        fail(at, "keyframes must be in increasing time");
                    try {
                        key.value = parseValue(params, index, keys[k]["value"], context);
                    } catch (const Error& e) {
                        fail(at, e.what());
                    }
                    if (key.value.data) pending.handles.push_back(key.value.data);
                    list.push_back(key);
                }
                params.setKeyframes(index, std::move(list));
            }
        } catch (const Error& e) {
            std::string m = e.what();
            // A message that already starts with this entry's location is rethrown unchanged, so
            // the prefix is not doubled.
            if (m.compare(0, where.size(), where) == 0) throw;
            fail(where, m);
        }
        // Once the values are stored, Params holds the handles, so they are released from pending
        // rather than disposed.
        pending.release();
        // paramsSet counts each entry applied in full.
        ++context.paramsSet;
    }
}

}  // namespace scene
