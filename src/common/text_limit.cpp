/*
 * Reports a script text refused for its size as an error: the message names the byte count and
 * kMaxScriptTextBytes, at the running event line or a given one.
 */
#include "common/text_limit.h"

#include <string>

#include "catalog/catalog.h"
#include "catalog/format_text.h"
#include "common/report_error.h"

void ReportTextTooLong(uint64_t bytes) { ReportTextTooLong(bytes, EventLocationText()); }

void ReportTextTooLong(uint64_t bytes, const std::string& location) {
    ReportError(true,
                FormatText(TranslateText(u"【文字列】文字列が長すぎるため処理しませんでした（%s バイト、上限 %s バイト）"),
                           std::to_string(bytes), std::to_string(kMaxScriptTextBytes)),
                "", location);
}
