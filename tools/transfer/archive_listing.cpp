/*
 * Turns the jobs the archive returned into the two outputs of archive list. listingText builds a
 * tab-separated table from the jobs alone: a header line, then one line per job. listingJson
 * builds a JSON object from the whole list: every job's header and archive fields, then whether
 * more jobs follow and the cursor for the next page. Table fields pass through visibleText and
 * JSON strings through jsonText. An empty approval date becomes "-" in the table; empty approval
 * and return fields become null in JSON.
 */
#include "tools/transfer/archive_listing.h"

#include "inspection/job_words.h"
#include "company_archive/shown_text.h"
#include "tools/transfer/check_report.h"

namespace korsi::transfer {

namespace {

using company::jsonText;
using company::visibleText;

// An empty text marks an absent value, so it is written as null rather than "". For example, a job
// never approved gets "approved_at": null.
std::string jsonOrNull(const std::string& text) { return text.empty() ? "null" : jsonText(text); }

}  // namespace

std::string listingText(const std::vector<company::ListedJob>& jobs) {
  std::string out = "id\trevision\tverdict\tpublished\tapproved\tobject\tclient\tinspector\trole\n";
  // A returned revision waits for the next: its verdict column says so.
  // A tab or a line feed inside a field is shown as its code, so the
  // fields and lines stay the server's.
  for (const company::ListedJob& j : jobs) {
    // A job with a return date shows "returned" in place of its verdict, whatever that verdict is.
    // The verdict itself still goes out in the JSON.
    const std::string verdict = j.returnedAt.empty() ? visibleText(j.verdict) : std::string("returned");
    out += visibleText(j.id) + '\t' + std::to_string(j.revision) + '\t' + verdict + '\t' +
           visibleText(j.publishedAt) + '\t' + (j.approvedAt.empty() ? "-" : visibleText(j.approvedAt)) + '\t' +
           visibleText(j.header.object) + '\t' + visibleText(j.header.client) + '\t' +
           visibleText(j.header.inspector) + '\t' + visibleText(j.role) + '\n';
  }
  return out;
}

std::string listingJson(const company::JobList& list) {
  const std::vector<company::ListedJob>& jobs = list.jobs;
  std::string out = "{\"jobs\": [";
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    const company::ListedJob& j = jobs[i];
    const job::JobHeader& h = j.header;
    // The comma goes before every object but the first, so the array never ends on a trailing
    // comma, and each object starts on its own indented line.
    out += i == 0 ? "\n  {" : ",\n  {";
    out += "\"id\": " + jsonText(j.id);
    out += ", \"object\": " + jsonText(h.object);
    out += ", \"client\": " + jsonText(h.client);
    out += ", \"coating_system\": " + jsonText(h.coatingSystem);
    out += ", \"coat\": " + jsonText(h.coat);
    out += ", \"inspector\": " + jsonText(h.inspector);
    out += ", \"gauge\": " + jsonText(h.gauge);
    out += ", \"gauge_serial\": " + jsonText(h.gaugeSerial);
    out += ", \"date\": " + jsonText(h.date);
    out += ", \"rule\": " + jsonText(job::ruleWord(h.rule));
    out += ", \"unit\": " + jsonText(job::unitWord(h.unit));
    out += ", \"nominal\": " + jsonNumber(h.nominal);
    out += ", \"maximum\": " + jsonNumber(h.maximum);
    // level and spot_size are integers written with to_string. The thickness figures above go
    // through jsonNumber instead.
    out += ", \"level\": " + std::to_string(h.level);
    out += ", \"spot_size\": " + std::to_string(h.spotSize);
    out += ", \"set_up\": " + jsonText(job::setUpWord(h.setUp));
    out += ", \"measured_correction\": " + jsonNumber(h.measuredCorrection);
    out += ", \"inspector_role\": " + jsonText(j.role);
    out += ", \"verdict\": " + jsonText(j.verdict);
    out += ", \"verdict_text\": " + jsonText(j.verdictText);
    out += ", \"revision\": " + std::to_string(j.revision);
    out += ", \"published_at\": " + jsonText(j.publishedAt);
    out += ", \"approved_at\": " + jsonOrNull(j.approvedAt);
    out += ", \"approved_by\": " + jsonOrNull(j.approvedBy);
    out += ", \"returned_at\": " + jsonOrNull(j.returnedAt);
    out += ", \"returned_by\": " + jsonOrNull(j.returnedBy);
    out += ", \"return_reasons\": " + jsonOrNull(j.returnReasons);
    out += "}";
  }
  // An empty list closes at once, so no jobs gives {"jobs": [],\n"more": false, "next": null}.
  out += jobs.empty() ? "]" : "\n]";
  // next is null when the list brought no cursor, so a caller can ask for the next page only where
  // one is given.
  out += ",\n\"more\": " + std::string(list.more ? "true" : "false") + ", \"next\": " + jsonOrNull(list.next) + "}\n";
  return out;
}

}  // namespace korsi::transfer
