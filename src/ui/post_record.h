// One post of the post table as the main window shows it.
#pragma once

#include <cstdint>
#include <string>

#include "xbase/date.h"
#include "xbase/record_view.h"

namespace postkeep::ui {

struct PostRecord {
  uint32_t recno = 0;
  int64_t topicNo = 0;  // TOPICNO
  int64_t noOfMsg = 0;  // NOOFMSG
  xbase::Date date;     // TDATE
  std::string time;     // TTIME
  std::string author;   // AUTHOR
  int64_t like = 0;     // LIKE
  std::string info1;    // INFO1
  std::string info2;    // INFO2
  int64_t codLines = 0; // CODLINES
  std::string topic;    // TOPIC
  std::string link;     // LINK
  std::string code;     // CODE
  std::string body;     // BODY
  // Character fields and memos without trailing blanks.
  static PostRecord read(const xbase::RecordView& record);
};

// "dd.mm.yyyy", or the empty text for the empty date.
std::string dateText(const xbase::Date& date);

}  // namespace postkeep::ui
