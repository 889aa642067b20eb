/*
 * Builds the manual page as one string of roff source, appended section by section, so the order
 * of the statements is the order of the page. Wording shared with --help comes from the option,
 * display and key tables and from the help prose, and passes through the escaping helper on its
 * way in. The literals written here are roff already, with their own macros and escapes, and are
 * appended as they stand.
 */
#include "platform/manual.h"

#include "platform/display/host_keys.h"
#include "platform/display/table.h"
#include "platform/options.h"

namespace host {

namespace {

// Text as roff takes it: a backslash is written \e, a hyphen in a name of
// an option or a command \- (so that it is not broken or typeset as a
// dash), and no line may begin with a control character.
std::string roff(const std::string& text, bool names = false) {
    std::string out;
    bool line_start = true;
    for (char c : text) {
        // \& prints nothing but keeps the line from starting with a control character; the
        // character itself is still added below. So ".gif" at a line start becomes "\&.gif", where
        // roff would otherwise take it as a request and drop the text.
        if (line_start && (c == '.' || c == '\'')) out += "\\&";
        if (c == '\\') out += "\\e";
        else if (c == '-' && names) out += "\\-";
        else out += c;
        // A newline inside the text puts the next character at a line start again, so each line of
        // wrapped prose is guarded.
        line_start = c == '\n';
    }
    return out;
}

// A name in bold, its value placeholder in italics: --seed=N.
std::string option_term(const OptionRow& row) {
    std::string term = "\\fB" + roff(std::string("--") + row.name, true) + "\\fR";
    // A switch has no placeholder and ends after its name. For seed the whole term is
    // \fB\-\-seed\fR=\fIN\fR.
    if (row.value) term += "=\\fI" + roff(row.value) + "\\fR";
    return term;
}

// Options in prose (--colours, TERM=dumb) stay unbroken.
std::string paragraph(const char* text) { return ".PP\n" + roff(text, true) + "\n"; }

// .TP takes the next line as the tag and what follows as the indented body, so the term must stay
// on one line. Nothing is escaped here: callers pass both parts as finished roff.
std::string tagged(const std::string& term, const std::string& text) { return ".TP\n" + term + "\n" + text + "\n"; }

}  // namespace

std::string manual_page(const std::string& version) {
    const HelpProse& prose = help_prose();
    std::string page = ".TH DIEROLL 6 \"\" \"dieroll " + roff(version) + "\" \"Games\"\n";
    page += ".SH NAME\ndieroll \\- a die thrown onto a floor again and again\n";
    page += ".SH SYNOPSIS\n.B dieroll\n[\\fIOPTION\\fR]... [\\fISIZE\\fR]\n";
    page += ".SH DESCRIPTION\n" + roff(prose.summary) + "\n";
    page +=
        ".PP\nA faithful rebuild of an early-1990s PC demo: the die drops, bounces, tumbles\n"
        "and settles, flat-shaded, with its shadow, in new colours and light every throw;\n"
        "a credits panel and a fade end the show. The program runs on a model of the\n"
        "VGA adapter and shows itself in a window, in a terminal, or nowhere.\n";
    page += paragraph(prose.size);
    page += ".SH OPTIONS\n";
    for (const auto& row : option_rows()) page += tagged(option_term(row), roff(row.help, true));
    page += paragraph("Options may also be given as --name value. A lone -- ends the options.");
    page +=
        ".SH DISPLAYS\nWhere \\fB\\-\\-display\\fR shows the picture; without it, the first of these\n"
        "that this build has and this machine can show:\n";
    // Rows are listed without looking at whether their display was built in, which --help does
    // mark.
    for (const auto& row : display_rows()) page += tagged("\\fB" + roff(row.name) + "\\fR", roff(row.help, true));
    page += ".SH KEYS\n" + roff(prose.keys) + "\n";
    for (const auto& row : host_key_rows()) page += tagged("\\fB" + roff(row.keys) + "\\fR", roff(row.help, true));
    page += paragraph(prose.terminal_keys);
    page += ".SH ENVIRONMENT\n";
    page += tagged("\\fBDISPLAY\\fR, \\fBWAYLAND_DISPLAY\\fR", "a desktop to open the window on");
    page += tagged("\\fBTERM\\fR, \\fBCOLORTERM\\fR, \\fBNO_COLOR\\fR", roff(prose.colours, true));
    page +=
        ".SH FILES\n.TP\n\\fIdieroll\\-seedS\\-sizeZ\\-frameNNNNNN.png\\fR, \\fI...\\-Nx.png\\fR\n"
        "a screenshot (Ctrl+F5) in the current folder, and the same at the window's\n"
        "scale N. Nothing else is written unless an option asks.\n";
    page +=
        ".SH EXIT STATUS\n0 after the ending; 1 when the video BIOS reports no colour VGA\n"
        "(\\fB\\-\\-vga\\fR); 2 for a bad option, a display that cannot be shown, or a file\n"
        "that cannot be written.\n";
    page +=
        ".SH EXAMPLES\n.TP\n.B dieroll 20\na bigger die, shown where this machine can\n"
        ".TP\n.B dieroll \\-\\-display=none \\-\\-seed=7 \\-\\-press\\-after=1100 \\-\\-record=throw.gif\n"
        "record a run as a GIF, at once and the same every time\n";
    page += ".SH AUTHORS\nDieroll authors; MIT licence.\n";
    return page;
}

}  // namespace host
