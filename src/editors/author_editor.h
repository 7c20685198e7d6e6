// The ignored author editor "EDIT_USER" over NOTUSER.DBF (work area 97): a
// forum's name and the user name of an author whose posts the filter dialog
// can hide there (its F9 collects the names of the current forum).
#pragma once

#include <QString>

namespace postkeep::editors {

// Menu "&Database" -> "&Autor"; the toolbar divisor is not used.
void EDIT_USER(int toolbarDivisor = 0);
void DONOTUSERINIT(const QString& window, int width, int height);
void NOTUSER_STORE();
void NOTUSER_APPEND();
void NOTUSER_REPLACE();
void NOTUSER_DELETE();

}  // namespace postkeep::editors
