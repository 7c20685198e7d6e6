/*
 * Builds a PostRecord from one record view, field by field, casting the numeric fields to whole
 * numbers, and formats an xBase date as text for the main window's boxes and the grid's date
 * column.
 */
#include "ui/post_record.h"

#include <cstdio>

namespace postkeep::ui {

PostRecord PostRecord::read(const xbase::RecordView& r) {
  PostRecord p;
  p.recno = r.recNo();
  p.topicNo = static_cast<int64_t>(r.getNumber("TOPICNO"));
  p.noOfMsg = static_cast<int64_t>(r.getNumber("NOOFMSG"));
  p.date = r.getDate("TDATE");
  p.time = r.getString("TTIME");
  p.author = r.getString("AUTHOR");
  p.like = static_cast<int64_t>(r.getNumber("LIKE"));
  p.info1 = r.getString("INFO1");
  p.info2 = r.getString("INFO2");
  p.codLines = static_cast<int64_t>(r.getNumber("CODLINES"));
  p.topic = r.getString("TOPIC");
  p.link = r.getString("LINK");
  p.code = r.getString("CODE");
  p.body = r.getString("BODY");
  return p;
}

std::string dateText(const xbase::Date& date) {
  if (date.empty()) return {};
  char text[16];
  // Day and month are padded to two digits and the year to four. The 16-byte buffer holds these 10
  // characters and the terminator, and snprintf cuts off anything longer.
  std::snprintf(text, sizeof text, "%02d.%02d.%04d", date.day, date.month, date.year);
  return text;
}

}  // namespace postkeep::ui
