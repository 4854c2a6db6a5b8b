// Texts the windows show besides their components' captions (placeholders,
// accessible names, box texts, file types), by message key with their German
// defaults; a language package replaces them through its section Consts like
// the calculator's messages.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ExportFile.h"
#include "ImportFile.h"
#include "MessageTable.h"

// "%1", "%2" stand for what WindowText fills in.
inline constexpr std::pair<std::string_view, std::string_view> WindowTexts[] = {
    // The titles of the message boxes, and what the main window's boxes say
    // of their own.
    {"BoxError", "Fehler"},
    {"BoxWarning", "Warnung"},
    {"BoxInformation", "Information"},
    {"OutOfMemory", "Zu wenig Arbeitsspeicher"},
    {"ExitUnsaved", "Die Einstellungen konnten nicht gespeichert werden.\\nTrotzdem beenden?"},
    // The main window, as a screen reader names its parts.
    {"AccExpression", "Ausdruck"},
    {"AccHistory", "Verlauf"},
    {"AccToolbar", "Symbolleiste"},
    {"AccResult", "Ergebnis"},
    {"AccPreview", "Vorschau"},
    // The find bar: its line's placeholder and name, the count beside it.
    {"FindText", "Suchen"},
    {"FindCount", "%1 Treffer"},
    // The export dialog's file types, in the order of ExportFormats.
    {"ExportTypeText", ExportFilterText},
    {"ExportTypeCsv", ExportFilterCsv},
    {"ExportTypeHtml", ExportFilterHtml},
    {"ImportType", ImportFilter},
    // The plot window.
    {"PlotPlaceholder", "Weitere Kurve in X, mit Enter hinzuf\xC3\xBCgen"},
    {"PlotNotDrawable", "\xE2\x80\x9E%1\xE2\x80\x9C l\xC3\xA4sst sich nicht zeichnen: %2"},
    {"PlotTooMany",
     "Es lassen sich h\xC3\xB6"
     "chstens %1 Kurven zeichnen. Entfernen Sie zuerst eine."},
    {"PlotSavePng", "Zeichnung als PNG speichern"},
    {"PlotSaveSvg", "Zeichnung als SVG speichern"},
    {"PlotTypePng", "PNG-Bild (*.png)"},
    {"PlotTypeSvg", "SVG-Grafik (*.svg)"},
    {"PlotFileName", "Zeichnung"},
};

// Adds the texts above to the table (the window's calculator, before a
// language package is applied).
void SetWindowTexts(TMessageTable& table);

// The text of key (one of WindowTexts or ImportMessages) from table, or its
// German default when the table lacks it (a test's, kvcalc-eval's), with
// "%1", "%2" replaced by args in order and "\n" (a line break in a
// translation file's one-line value) by a line break.
std::string WindowText(const TMessageTable& table, std::string_view key,
                       const std::vector<std::string>& args = {});
