// Identifiers of the framework tests' own resources.
#pragma once

#define IDD_TEST 200
#define IDD_TEST_TRUNCATED_INIT 201
#define IDD_TEST_MISSING 299

#define IDC_TEST_EDIT 1001
#define IDC_TEST_COMBO 1002
#define IDC_TEST_BUTTON 1003

#define IDS_TEST_TEXT 300
#define IDS_TEST_MISSING 399
