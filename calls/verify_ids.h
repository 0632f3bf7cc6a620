// The personal-call dialog (401). Its buttons' ids are also the dialog's
// outcomes, which placing a call acts on. Plain defines: the resource script
// includes this file too.
#pragma once
#include "core/core_ids.h"

#define IDD_VERIFY 401
#define IDC_TARGET 5228
#define IDC_CALLED 5229
#define IDC_ANSWERED 5230
#define VERIFY_YES 5231
#define VERIFY_NO 5232
#define VERIFY_MAIL 5227
