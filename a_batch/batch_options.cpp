/*
 * Turns the arguments of a run without a window into one TBatchOptions, or into the first usage
 * error found. A first pass goes left to right, splits each option into name and value, checks the
 * value alone and notes the name. A second pass judges the noted names together: clashing modes
 * and selections, options foreign to the mode, then the sheet's room and the files. Errors come
 * back in `problem` and are not thrown. The caller must look at `problem` and `help` before the
 * other fields, which may hold values from a refused command line.
 */
#include "a_batch/batch_options.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>

#include "a_export/contact_sheet.h"

namespace {

// Every option, with whether it takes a value.
struct Option {
    const char* name;
    bool value;
};
// IsBatchOption and the parser both look names up here. A new option needs a row here, a branch in
// ParseBatchOptions and a place in the set of each mode that takes it; in no set, it is refused in
// every mode. "--help", "-h" and "--" are handled apart, so IsBatchOption says no to them.
const Option kOptions[] = {
    {"--every", true}, {"--interval", true}, {"--out", true}, {"--format", true}, {"--quality", true},
    {"--jobs", true}, {"--force", false}, {"--quiet", false}, {"--info", false}, {"--json", false},
    {"--sheet", false}, {"--count", true}, {"--columns", true}, {"--width", true},
    {"--keyframes", false}, {"--scenes", false}, {"--sensitivity", true},
};
// The selections, of which one at most is given.
const char* const kSelections[] = {"--every", "--interval", "--count", "--keyframes", "--scenes"};

// The options each mode takes beside its own.
const std::set<std::string> kFramesOptions = {"--every", "--interval", "--keyframes", "--scenes", "--sensitivity", "--out",
                                              "--format", "--quality", "--jobs", "--force", "--quiet"};
const std::set<std::string> kInfoOptions = {"--info", "--json", "--jobs"};
const std::set<std::string> kSheetOptions = {"--sheet", "--count", "--every", "--keyframes", "--scenes", "--sensitivity",
                                             "--columns", "--width", "--out", "--force", "--jobs", "--quiet"};

const Option* Find(const std::string& name)
{
    for (const Option& o : kOptions)
        if (name == o.name)
            return &o;
    return nullptr;
}

// The whole text must be the number: "12x", " 5", "+5" and "" fail, and so does a number too large
// for 64 bits, through r.ec. `out` is written only on success.
bool WholeNumber(const std::string& text, std::int64_t low, std::int64_t high, std::int64_t& out)
{
    std::int64_t v = 0;
    const char* end = text.data() + text.size();
    const auto r = std::from_chars(text.data(), end, v);
    if (text.empty() || r.ec != std::errc() || r.ptr != end || v < low || v > high)
        return false;
    out = v;
    return true;
}

// The fixed format leaves an exponent unread, so "1e3" stops at the 'e' and fails the r.ptr test,
// while "0.5" passes. from_chars does accept "inf" and "nan", which is why isfinite is asked as
// well.
bool Seconds(const std::string& text, double& out)
{
    double v = 0;
    const char* end = text.data() + text.size();
    const auto r = std::from_chars(text.data(), end, v, std::chars_format::fixed);
    if (text.empty() || r.ec != std::errc() || r.ptr != end || !std::isfinite(v) || v <= 0 || v > 1e9)
        return false;
    out = v;
    return true;
}

} // namespace

bool IsBatchOption(const std::string& arg)
{
    // Without a '=' find gives npos and substr keeps the whole argument; "--every=5" is looked up
    // as "--every".
    return Find(arg.substr(0, arg.find('='))) != nullptr;
}

TBatchOptions ParseBatchOptions(const std::vector<std::string>& args)
{
    TBatchOptions o;
    std::vector<std::string> given;
    bool options = true;
    // Keeps the first problem only. The loop ends at its next test once one is set, so a branch
    // below may still store its value after failing.
    auto fail = [&o](const std::string& problem) {
        if (o.problem.empty())
            o.problem = problem;
    };
    for (std::size_t i = 0; i < args.size() && o.problem.empty(); ++i) {
        const std::string& arg = args[i];
        // An empty argument and a lone "-" count as files, and after "--" so does everything else,
        // even "--every".
        if (!options || arg.empty() || arg[0] != '-' || arg == "-") {
            o.files.push_back(arg);
            continue;
        }
        if (arg == "--") {
            options = false;
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            o.help = true;
            continue;
        }
        // Only the first '=' splits, so "--out=a=b" gives the value "a=b".
        const std::size_t eq = arg.find('=');
        const std::string name = arg.substr(0, eq);
        const Option* opt = Find(name);
        if (opt == nullptr) {
            fail("unknown option " + arg);
            break;
        }
        std::string value;
        if (opt->value) {
            if (eq != std::string::npos) {
                value = arg.substr(eq + 1);
            } else if (i + 1 < args.size()) {
                // The next argument becomes the value even when it begins with a dash; moving i on
                // keeps the loop from reading it a second time.
                value = args[++i];
            } else {
                fail(name + " needs a value");
                break;
            }
        } else if (eq != std::string::npos) {
            fail(name + " takes no value");
            break;
        }
        // Names are compared without their values, so "--jobs 2 --jobs=4" is refused too.
        if (std::find(given.begin(), given.end(), name) != given.end()) {
            fail(name + " is given twice");
            break;
        }
        given.push_back(name);

        std::int64_t n = 0;
        if (name == "--every") {
            if (!WholeNumber(value, 1, INT32_MAX, n))
                fail("--every needs a whole number of at least 1, not \"" + value + "\"");
            o.selection.kind = TFrameSelection::Every;
            o.selection.every = n;
        } else if (name == "--interval") {
            if (!Seconds(value, o.selection.seconds))
                fail("--interval needs a number of seconds above 0, not \"" + value + "\"");
            o.selection.kind = TFrameSelection::Interval;
        } else if (name == "--count") {
            if (!WholeNumber(value, 1, INT32_MAX, n))
                fail("--count needs a whole number of at least 1, not \"" + value + "\"");
            o.selection.kind = TFrameSelection::Count;
            o.selection.count = n;
        } else if (name == "--keyframes") {
            o.selection.kind = TFrameSelection::KeyFrames;
        } else if (name == "--scenes") {
            o.selection.kind = TFrameSelection::Scenes;
        } else if (name == "--sensitivity") {
            if (!SensitivityFromName(value, &o.selection.sensitivity))
                fail("--sensitivity is low, normal or high, not \"" + value + "\"");
        } else if (name == "--out") {
            if (value.empty())
                fail("--out needs a folder");
            o.out = value;
        } else if (name == "--format") {
            if (value != "png" && value != "jpg")
                fail("--format is png or jpg, not \"" + value + "\"");
            o.writing.jpeg = value == "jpg";
        } else if (name == "--quality") {
            if (!WholeNumber(value, 1, 100, n))
                fail("--quality needs a whole number from 1 to 100, not \"" + value + "\"");
            o.writing.quality = static_cast<int>(n);
        } else if (name == "--jobs") {
            if (!WholeNumber(value, 1, 1024, n))
                fail("--jobs needs a whole number from 1 to 1024, not \"" + value + "\"");
            o.jobs = static_cast<int>(n);
        } else if (name == "--columns") {
            if (!WholeNumber(value, 1, 100, n))
                fail("--columns needs a whole number from 1 to 100, not \"" + value + "\"");
            o.columns = static_cast<int>(n);
        } else if (name == "--width") {
            if (!WholeNumber(value, 1, 32767, n))
                fail("--width needs a whole number of pixels from 1 to 32767, not \"" + value + "\"");
            o.width = static_cast<int>(n);
        } else if (name == "--force") {
            o.force = true;
        } else if (name == "--quiet") {
            o.quiet = true;
        } else if (name == "--json") {
            o.json = true;
        }
    }
    // Help must leave before the mode checks, or "--help" alone would be answered with "say what
    // to make".
    if (!o.problem.empty() || o.help)
        return o;

    const auto has = [&given](const char* name) { return std::find(given.begin(), given.end(), name) != given.end(); };
    // --count is left out because it only picks frames for a sheet: "--count 5" without --sheet
    // names no mode.
    const bool frames = has("--every") || has("--interval") || has("--keyframes") || has("--scenes");
    // The sum may be 2, as for "--sheet --every 10"; only 0 is an error.
    const int modes = (has("--info") ? 1 : 0) + (has("--sheet") ? 1 : 0) + (frames ? 1 : 0);
    if (has("--info") && has("--sheet")) {
        fail("--info and --sheet are two modes; give one");
        return o;
    }
    if (has("--every") && has("--interval")) {
        fail("--every and --interval are two selections; give one");
        return o;
    }
    if (has("--every") && has("--count")) {
        fail("--every and --count are two selections; give one");
        return o;
    }
    // Catches the pairs with --keyframes or --scenes, named in the order of kSelections: "--scenes
    // --every 5" reports --every first. --interval with --count passes here and fails at the
    // allowed set, since no mode takes both.
    std::vector<std::string> selections;
    for (const char* name : kSelections)
        if (has(name))
            selections.push_back(name);
    if (selections.size() > 1 && (has("--keyframes") || has("--scenes"))) {
        fail(selections[0] + " and " + selections[1] + " are two selections; give one");
        return o;
    }
    if (has("--sensitivity") && !has("--scenes")) {
        fail("--sensitivity goes with --scenes");
        return o;
    }
    // Sheet is asked before Frames, so "--sheet --every 10" makes a sheet of every tenth frame.
    o.mode = has("--info") ? TBatchOptions::Info : has("--sheet") ? TBatchOptions::Sheet : TBatchOptions::Frames;
    if (modes == 0) {
        fail("say what to make: --every N, --interval SECONDS, --keyframes, --scenes, --info or --sheet");
        return o;
    }
    const std::set<std::string>& allowed =
        o.mode == TBatchOptions::Info ? kInfoOptions : o.mode == TBatchOptions::Sheet ? kSheetOptions : kFramesOptions;
    for (const std::string& name : given)
        if (allowed.count(name) == 0) {
            const char* mode = o.mode == TBatchOptions::Info ? "--info" : o.mode == TBatchOptions::Sheet ? "--sheet" : "frames (--every, --interval, --keyframes, --scenes)";
            fail(name + " is not an option of " + mode);
            return o;
        }
    // The kind starts as Every with a step of 1, which would put the whole video on the sheet;
    // Count with its default of 16 is used instead.
    if (o.mode == TBatchOptions::Sheet && !has("--every") && !has("--count") && !has("--keyframes") && !has("--scenes"))
        o.selection.kind = TFrameSelection::Count;
    // The same sum as the tile width in ContactSheetLayout, which would quietly raise a width
    // below 1 to 1. --columns was checked to be at least 1, so the division cannot be by zero.
    if (o.mode == TBatchOptions::Sheet && (o.width - (o.columns + 1) * sheet_margin) / o.columns < 16) {
        fail("a sheet " + std::to_string(o.width) + " pixels wide has no room for " + std::to_string(o.columns) +
             " columns of frames; give a larger --width or fewer --columns");
        return o;
    }
    if (o.files.empty())
        fail("no video file given");
    return o;
}
