// Step templates, one per line: "<key>: <parts>", each placeholder as "<text>|<part type>"
// inside its delimiters ("(comparator|text)" picks the comparator list, "{[...|t]}" names the
// array item type, "|json={}" a default value); "→ <type> <variable>" for returned data,
// "(validation...)" for validation steps, "[Common]"/"[Validations]" for the category.
// Plain template literals (the text has no backslash), so the build escapes the arrows: one
// character past Latin-1 makes WebKit hold the whole start script at two bytes a character.

export interface CatalogueBlock {
  category: string;
  lines: string;
}

export const WEB_OWN: CatalogueBlock = {
  category: "Web",
  lines: `
@group Navigation
open_url: --Open URL-- [[URL|url]]
get_page_url: --Get page URL-- → url pageUrl
reload_page: --Reload page--
go_back: --Go back--
go_forward: --Go forward--
wait_for_page_load: --Wait for page load within-- [[duration|number]] --milliseconds--
wait_for_url: --Wait for URL-- [[urlRegex|text]]
wait_for_url_ms: --Wait for URL-- [[urlRegex|text]] --within-- [[duration|number]] --milliseconds--
@group Browser Session
get_cookie_value: --Get cookie value-- [[URL|url]] [[Cookie key|text]] → url cookieValue
set_cookie_value: --Set cookie value-- [[URL|url]] [[Cookie key|text]] [[Cookie value|text]]
remove_cookies: --Remove all cookies--
save_storage_state: --Save storage state to file-- [[File name|text]]
load_storage_state: --Load storage state from file if present-- [[File name|text]] → boolean isDataPresent
get_browser_details: --Get browser details-- → json browserDetails
@group Click
click_on_element: --Click on-- {{Page element|element}}
click_on_element_if_present: --Click on-- {{Page element|element}} --if present--
click_on_element_if_visible: --Click on-- {{Page element|element}} --if visible--
click_on_nth_element: --Click on-- {{Page element|element}} --with index n-- [[n|number]]
double_click_on_element: --Double Click on-- {{Page element|element}}
right_click_on_element: --Right Click on-- {{Page element|element}}
click_at_center_of_element: --Click at center of-- {{Page element|element}}
click_at_point_on_element: --Click at point-- [[x|number]] [[y|number]] --on-- {{Page element|element}}
right_click_at_point_on_element: --Right Click at point-- [[x|number]] [[y|number]] --on-- {{Page element|element}}
double_click_at_point_on_element: --Double Click at point-- [[x|number]] [[y|number]] --on-- {{Page element|element}}
click_at_point_on_element_and_move: --Click and hold at point-- [[x|number]] [[y|number]] --move to-- [[x|number]] [[y|number]] --on-- {{Page element|element}} --and release--
@group Input
input_value: --Input value-- [[Value|text]] --in-- {{Page element|element}}
clear_text: --Clear text from-- {{Page element|element}}
press_keys: --Press keyboard keys-- [[Press any key / key combinations|keyboard_keys]]
type_text: --Type text-- [[Text|text]]
press_keys_on_element: --Press keyboard keys-- [[Press any key / key combinations|keyboard_keys]] --on-- {{Page element|element}}
select_value: --Select value-- [[Value|text]] --in-- {{Page element|element}}
@group Scroll
scroll_element_into_view: --Scroll-- {{Page element|element}} --into view--
@group Element
hover_on_element: --Hover on-- {{Page element|element}}
drag_and_drop_on_element: --Drag-- {{Page element|element}} --and drop on-- {{Page element|element}}
@group Scroll
scroll_to_end_of_page: --Scroll to end of the page--
scroll_by_xy: --Scroll page by pixels x-- [[x|number]] --and y-- [[y|number]]
@group Element
is_element_checked: --Is element checked-- {{Page element|element}} → boolean isChecked (validation)
get_element_text: --Get text of-- {{Page element|element}} → text elementText
get_input_element_value: --Get value of input element-- {{Page element|element}} → text value
get_element_count: --Get count of-- {{Page element|element}} → number elementCount
get_nth_element: --Get nth instance of-- {{Page element|element}} --with index n-- [[n|number]] → element element
get_element_dimensions: --Get dimensions of-- {{Page element|element}} → json dimensions
@group Validation
verify_element_text: --Verify if text of-- {{Page element|element}} --is equal to-- [[Expected text|text]] (validation)
@group Element
wait_for_element: --Wait for-- {{Page element|element}} --to be present--
wait_for_element_ms: --Wait for-- {{Page element|element}} --to be present within-- [[duration|number]] --milliseconds--
wait_for_element_visible: --Wait for-- {{Page element|element}} --to be visible--
wait_for_element_visible_ms: --Wait for-- {{Page element|element}} --to be visible within-- [[duration|number]] --milliseconds--
wait_for_element_to_disappear: --Wait for-- {{Page element|element}} --to disappear--
wait_for_element_to_disappear_ms: --Wait for-- {{Page element|element}} --to disappear within-- [[duration|number]] --milliseconds--
is_element_visible: --Is element-- {{Page element|element}} --visible within-- [[duration|number]] --milliseconds-- → boolean isVisible (validation)
is_element_present: --Is element-- {{Page element|element}} --present within-- [[duration|number]] --milliseconds-- → boolean isPresent (validation)
is_element_not_present: --Is element-- {{Page element|element}} --NOT present within-- [[duration|number]] --milliseconds-- → boolean isNotPresent (validation)
is_element_clickable: --Is element-- {{Page element|element}} --clickable within-- [[duration|number]] --milliseconds-- → boolean isClickable (validation)
@group Validation
verify_if_element_present: --Verify if-- {{Page element|element}} --is present-- (validation)
verify_if_element_visible: --Verify if-- {{Page element|element}} --is visible-- (validation)
verify_element_count: --Verify if count of-- {{Page element|element}} --is equal to-- [[Expected count|number]]
verify_page_title: --Verify if title of page is equal to-- [[Expected text|text]] (validation)
@group Accessibility
verify_page_a11y: --Verify Accessibility of page-- (validation,default label "accessibility")
verify_page_a11y_soft_assert: --Soft Assert Accessibility of page-- {{soft assert|soft_assert}} [[message|text]] (validation,default label "accessibility")
verify_element_a11y: --Verify Accessibility of-- {{Page element|element}} (validation,default label "accessibility")
@group Visual Comparison
visual_compare_page: --Visually compare page to snapshot with label-- [[Snapshot label|text]] (validation)
visual_compare_element: --Visually compare element-- {{Page element|element}} --to snapshot with label-- [[Snapshot label|text]] (validation)
visual_compare_page_soft_assert: --Visually compare page to snapshot with label-- [[Snapshot label|text]] --Soft Assert-- {{soft assert|soft_assert}} [[message|text]] (validation)
visual_compare_element_soft_assert: --Visually compare element-- {{Page element|element}} --to snapshot with label-- [[Snapshot label|text]] --Soft Assert-- {{soft assert|soft_assert}} [[message|text]] (validation)
@group Validation
take_screenshot: --Take Screenshot-- [[label|text]]
@group Windows, Tabs, Frames
get_page_title: --Get page title-- → text pageTitle
switch_to_parent_frame: --Switch to parent frame--
switch_to_iframe: --Switch to iframe-- {{iframe element|element}}
switch_to_embed: --Switch to embed-- {{embed element|element}}
open_new_tab: --Open new tab--
switch_to_tab_i: --Switch to tab with index-- [[Tab index|number]]
switch_to_tab_title: --Switch to tab with title-- [[Tab title|text]]
close_current_tab: --Close current tab--
close_tab: --Close tab-- [[Tab index|number]]
get_tab_count: --Get tab count-- → number tabCount
get_tab_names: --Get tab names-- → json tabs
open_new_window: --Open new window--
switch_to_window_i: --Switch to window with index-- [[Window index|number]]
close_current_window: --Close current window--
close_window: --Close window-- [[Window index|number]]
close_all_windows: --Close all windows--
dismiss_dialog: --Dismiss Dialog--
accept_dialog: --Accept Dialog--
accept_dialog_with_input: --Accept Dialog with input-- [[Dialog input|text]]
verify_dialog_message: --Verify Dialog message-- (comparator|text) [[Expected text|text]]
set_geo_location: --Set Geolocation-- [[latitude|number]] [[longitude|number]]
@group Element
set_element_attribute: --Set attribute-- [[attribute name|text]] --with value-- [[value|text]] --on-- {{Page element|element}}
get_element_attribute: --Get attribute value-- [[attribute name|text]] --from-- {{Page element|element}} → text value
is_element_attribute_present: --Is attribute-- [[attribute name|text]] --present in-- {{Page element|element}} → boolean isAttributePresent
@group Input
set_input_files: --Set input files-- {[file path|text]} --on-- {{Page element|element}}
pick_value_in_slider: --Pick value in slider-- {{Page element|element}} --value-- [[value|number]] --with start-- [[start|number]] --end-- [[end|number]]
pick_value_in_slider_with_step: --Pick value in slider-- {{Page element|element}} --value-- [[value|number]] --with start-- [[start|number]] --end-- [[end|number]] --and step-- [[step_increment|number]]
click_slider_at_ratio: --Click slider-- {{Page element|element}} --at ratio-- [[ratio (0 to 1)|number]]
@group Flutter
wait_for_flutter_app: --Wait for Flutter app to load within-- [[timeout|number]] --milliseconds--
unlock_flutter_dom: --Unlock Flutter DOM--
@group Chrome Extension
open_chrome_extension_html: --Open Chrome extension html-- [[/popup.html (relative path)|text]]
`,
};

export const CONSOLE_LOG: CatalogueBlock = {
  category: "Web",
  lines: `
@group Console Logs
consoleLog.get_console_logs_matching_text: --Get console logs matching text-- [[search text|text]] → console_log consoleLogs
consoleLog.get_last_console_log_matching: --Get last console log matching-- [[log type|text]] [[source url regex|text]] → console_log consoleLog
consoleLog.get_last_n_console_logs_matching: --Get last n console logs-- [[n|number]] --matching-- [[log type|text]] [[source url regex|text]] → console_log consoleLogs
consoleLog.get_all_console_logs: --Get all console logs-- → console_log consoleLogs
consoleLog.get_last_n_console_logs: --Get last n console logs-- [[n|number]] → console_log consoleLogs
consoleLog.print_all_console_logs: --Print all console logs--
consoleLog.print_console_logs: --Print console logs-- {{console logs|console_log}}
consoleLog.get_console_log_text: --Get console log text-- {{console log|console_log}} → text logText
consoleLog.get_console_log_source_url: --Get console log source url-- {{console log|console_log}} → text sourceUrl
`,
};

export const NETWORK_LOG: CatalogueBlock = {
  category: "Web",
  lines: `
@group Network Logs
networkLog.get_last_network_log_matching: --Get last network log matching-- [[http Method|text]] [[url regex|text]] → network_log networkLog
networkLog.get_last_n_network_logs_matching: --Get last n network logs-- [[n|number]] --matching-- [[http Method|text]] [[url regex|text]] → network_log networkLogs
networkLog.get_all_network_logs: --Get all network logs-- → network_log networkLogs
networkLog.get_last_n_network_logs: --Get last n network logs-- [[n|number]] → network_log networkLogs
networkLog.verify_last_network_log_status: --Verify last network logs status-- (comparator|number) [[status|number]]
networkLog.print_all_network_logs: --Print all network logs--
networkLog.print_network_logs: --Print network logs-- {{network logs|network_log}}
networkLog.get_network_log_method: --Get network log method-- {{network log|network_log}} → text http_method
networkLog.get_network_log_status: --Get network log status-- {{network log|network_log}} → number status
networkLog.get_network_log_url: --Get network log url-- {{network log|network_log}} → url url
networkLog.get_network_log_request_headers: --Get network log request headers-- {{network log|network_log}} → json request_headers
networkLog.get_network_log_response_headers: --Get network log response headers-- {{network log|network_log}} → json response_headers
networkLog.get_network_log_response_body: --Get network log response body-- {{network log|network_log}} → text response_body
networkLog.get_network_log_request_payload: --Get network log request payload-- {{network log|network_log}} → text request_payload
networkLog.get_all_web_socket_request_logs: --Get all web socket request logs-- → json webSocketRequests
networkLog.get_all_web_socket_response_logs: --Get all web socket response logs-- → json webSocketResponses
networkLog.get_all_open_web_sockets: --Get all open web sockets-- → json openWebSockets
networkLog.get_all_closed_web_sockets: --Get all closed web sockets-- → json closedWebSockets
networkLog.get_all_web_socket_requests_matching: --Get all web socket requests matching-- [[url regex|text]] → json webSocketRequests
networkLog.get_all_web_socket_responses_matching: --Get all web socket responses matching-- [[url regex|text]] → json webSocketResponses
networkLog.get_last_n_web_socket_requests_matching: --Get last n web socket requests-- [[n|number]] --matching-- [[url regex|text]] → json webSocketRequests
networkLog.get_last_n_web_socket_responses_matching: --Get last n web socket responses-- [[n|number]] --matching-- [[url regex|text]] → json webSocketResponses
`,
};

export const DOWNLOADS: CatalogueBlock = {
  category: "Web",
  lines: `
@group Downloads
downloads.wait_for_downloads_complete: --Wait for downloads to complete--
downloads.wait_for_downloads_complete_ms: --Wait for downloads to complete within-- [[duration|number]] --milliseconds--
downloads.get_last_downloaded_file: --Get last downloaded file-- → text filePath
downloads.get_last_downloaded_file_name_match: --Get last downloaded file with name matching-- [[search text|text]] → text filePath
downloads.get_all_downloaded_files: --Get all downloaded files-- → json filePaths
`,
};

export const DATABASE: CatalogueBlock = {
  category: "Database",
  lines: `
invoke_query: --Invoke database query-- {$query|db_query_function$} → response_from_db databaseResponse
verify_db_query_response: --Verify database query response-- {:Database query reponse|response_from_db:} [[Row number (starts at 0)|number]] [[Column name|text]] (comparator|text) [[Expected|text]]
verify_db_query_row_count: --Verify row count from query response-- {:Database query reponse|response_from_db:} (comparator|number) [[Expected row count|number]]
`,
};

export const API: CatalogueBlock = {
  category: "API",
  lines: `
call_api: --Call API-- {{api|api}} → http_message apiResponse
call_api_with_json: --Call API with Json-- {{api|api}} [[overwrite options|json={}]] → http_message apiResponse
verify_http_response_status: --Verify status code of http response-- {{Http reponse|http_message}} (comparator|number) [[Expected status|number]]
verify_http_response_text: --Verify text of http response-- {{Http reponse|http_message}} (comparator|text) [[Expected|text]]
verify_http_response_json: --Verify Json body of http response-- {{Http reponse|http_message}} [[Json key|text]] (comparator|text) [[Expected|text]]
get_http_response_url: --Get url of http response-- {{Http reponse|http_message}} → url url
get_http_response_staus: --Get status code of http response-- {{Http reponse|http_message}} → number status
get_http_response_text: --Get body text of http response-- {{Http reponse|http_message}} → text text
get_http_response_json: --Get Json body of http response-- {{Http reponse|http_message}} → json json
get_http_response_headers: --Get Headers of http response-- {{Http reponse|http_message}} → json headers
get_http_response_header_value: --Get Header value of http response-- {{Http reponse|http_message}} --with key-- [[key|text]] → text headerValue
`,
};

export const COMMON_OWN: CatalogueBlock = {
  category: "Common",
  lines: `
wait_time: --Wait for-- [[duration|number]] --milliseconds-- [Common]
verify_text: --Verify text-- [[text|text]] (comparator|text) [[Expected text|text]] [Validations]
verify_number: --Verify number-- [[number|number]] (comparator|number) [[Expected number|number]] [Validations]
verify_boolean: --Verify boolean-- [[Value|boolean]] --is equal to-- [[Expected|boolean]] [Validations]
get_clipboard_content: --Get clipboard content-- → text clipboardContent [Common]
print_log: --Print log-- [[text|text]] [Common]
get_constant_value: --Get constant value-- [[key|text]] → text value [Common]
get_environment_name: --Get environment name-- → text environmentName [Common]
get_test_info: --Get test info-- → json testInfo [Common]
get_test_data: --Get test data-- → json testData [Common]
`,
};

export const SOFT_ASSERT: CatalogueBlock = {
  category: "Validations",
  lines: `
@group Soft Assert
softAssert.create_soft_assert: --Create soft assert-- → soft_assert softAssert
softAssert.soft_assert_text: --Soft assert text-- {{soft assert|soft_assert}} [[text|text]] (comparator|text) [[Expected text|text]]
softAssert.soft_assert_number: --Soft assert number-- {{soft assert|soft_assert}} [[number|number]] (comparator|number) [[Expected number|number]]
softAssert.soft_assert_boolean: --Soft assert boolean-- {{soft assert|soft_assert}} [[Value|boolean]] --is equal to-- [[Expected|boolean]]
softAssert.soft_assert_text_with_message: --Soft assert text-- {{soft assert|soft_assert}} [[text|text]] (comparator|text) [[Expected text|text]] --with message-- [[message|text]]
softAssert.soft_assert_number_with_message: --Soft assert number-- {{soft assert|soft_assert}} [[number|number]] (comparator|number) [[Expected number|number]] --with message-- [[message|text]]
softAssert.soft_assert_boolean_with_message: --Soft assert boolean-- {{soft assert|soft_assert}} [[Value|boolean]] --is equal to-- [[Expected|boolean]] --with message-- [[message|text]]
softAssert.soft_assert_is_not_null_with_message: --Soft assert is NOT NULL-- {{soft assert|soft_assert}} ::variable|variable:: --with message-- [[message|text]]
softAssert.soft_assert_is_null_with_message: --Soft assert is NULL-- {{soft assert|soft_assert}} ::variable|variable:: --with message-- [[message|text]]
softAssert.soft_assert_all: --Soft assert All-- {{soft assert|soft_assert}}
`,
};

export const MOBILE: CatalogueBlock = {
  category: "Mobile",
  lines: `
@group Touch
mobile.tap_on_element: --Tap on-- {{Page element|element}}
mobile.tap_on_element_and_hold: --Tap on-- {{Page element|element}} --and hold for-- [[duration|number]] --milliseconds--
mobile.tap_at_point: --Tap at point-- [[x|number]] [[y|number]]
mobile.tap_at_point_on_element: --Tap at point-- [[x|number]] [[y|number]] --on-- {{Page element|element}}
mobile.pinch_in_on_element: --Pinch IN on-- {{Page element|element}}
mobile.pinch_out_on_element: --Pinch OUT on-- {{Page element|element}}
mobile.double_tap_on_element: --Double tap on-- {{Page element|element}}
mobile.click_on_element: --Click on-- {{Page element|element}}
mobile.vertical_scroll_element: --Scroll vertically on-- {{Page element|element}}
mobile.horizontal_scroll_element: --Scroll horizontally on-- {{Page element|element}}
mobile.swipe_up_on_element: --Swipe up on-- {{Page element|element}}
mobile.swipe_down_on_element: --Swipe down on-- {{Page element|element}}
mobile.swipe_left_on_element: --Swipe left on-- {{Page element|element}}
mobile.swipe_right_on_element: --Swipe right on-- {{Page element|element}}
mobile.swipe_and_hold: --Swipe on-- {{Page element|element}} --for distance x-- [[x|number]] --, y-- [[y|number]] --and hold for-- [[duration|number]] --milliseconds--
@group Input
mobile.input_value: --Input value-- [[Value|text]] --in-- {{Page element|element}}
mobile.send_keys: --Send keys-- [[Text|text]] --to-- {{Page element|element}}
mobile.type_text: --Type text-- [[text|text]]
mobile.type_text_with_delay: --Type text-- [[text|text]] --with delay of-- [[delay|number]] --milliseconds between each key--
mobile.clear_text: --Clear text from-- {{Page element|element}}
@group Element
mobile.wait_for_element: --Wait for-- {{Page element|element}} --to be present--
mobile.wait_for_element_ms: --Wait for-- {{Page element|element}} --to be present within-- [[duration|number]] --milliseconds--
mobile.wait_for_element_visible: --Wait for-- {{Page element|element}} --to be visible--
mobile.wait_for_element_visible_ms: --Wait for-- {{Page element|element}} --to be visible within-- [[duration|number]] --milliseconds--
mobile.wait_for_element_to_disappear: --Wait for-- {{Page element|element}} --to disappear--
mobile.wait_for_element_to_disappear_ms: --Wait for-- {{Page element|element}} --to disappear within-- [[duration|number]] --milliseconds--
mobile.scroll_element_into_view: --Scroll-- {{Parent element|element}} --until-- {{Element|element}} --is in view--
mobile.horizontal_scroll_element_into_view: --Scroll horizontally-- {{Parent element|element}} --until-- {{Element|element}} --is in view--
mobile.is_element_visible: --Is element-- {{Page element|element}} --visible within-- [[duration|number]] --milliseconds-- → boolean isVisible (validation)
mobile.is_element_present: --Is element-- {{Page element|element}} --present within-- [[duration|number]] --milliseconds-- → boolean isPresent (validation)
mobile.is_element_enabled: --Is element-- {{Page element|element}} --enabled within-- [[duration|number]] --milliseconds-- → boolean isEnabled (validation)
mobile.is_element_checked: --Is element-- {{Page element|element}} --checked within-- [[duration|number]] --milliseconds-- → boolean isChecked (validation)
mobile.get_element_text: --Get text of-- {{Page element|element}} → text elementText
mobile.get_element_count: --Get count of-- {{Page element|element}} → number elementCount
mobile.get_element_attribute: --Get attribute value-- [[attribute name|text]] --from-- {{Page element|element}} → text value
mobile.get_element_dimensions: --Get dimensions of-- {{Page element|element}} → json dimensions
mobile.get_nth_element: --Get nth instance of-- {{Page element|element}} --with index n-- [[n|number]] → element element
@group Validation
mobile.verify_if_element_present: --Verify if-- {{Page element|element}} --is present-- (validation)
mobile.verify_if_element_visible: --Verify if-- {{Page element|element}} --is visible-- (validation)
mobile.verify_element_count: --Verify if count of-- {{Page element|element}} --is equal to-- [[Expected count|number]]
mobile.verify_element_text: --Verify if text of-- {{Page element|element}} --is equal to-- [[Expected text|text]] (validation)
mobile.take_screenshot: --Take Screenshot-- [[label|text]]
@group WebView
mobile.switch_to_webview: --Switch to Web View--
mobile.switch_to_native_app: --Switch to Native App--
@group Device
mobile.unlock_device: --Unlock device--
mobile.lock_device: --Lock device--
mobile.hide_keyboard: --Hide keyboard--
mobile.is_keyboard_open: --Is keyboard open-- → boolean isKeyboardOpen
mobile.press_back_button: --Press back button--
mobile.switch_to_landscape: --Switch to landscape orientation--
mobile.switch_to_portrait: --Switch to portrait orientation--
mobile.get_device_orientation: --Get device orientation-- → text deviceOrientation
mobile.get_device_resolution: --Get device resolution-- → json resolution
mobile.shake_device: --Shake device--
mobile.open_app: --Open app--
mobile.close_app: --Close app--
mobile.minimise_app: --Minimise app for-- [[duration|number]] --seconds--
mobile.open_app_id: --Open app with id-- [[app id|text]]
mobile.close_app_id: --Close app with id-- [[app id|text]]
mobile.get_device_details: --Get device details-- → json deviceDetails
`,
};

export const LIB_EMAIL: CatalogueBlock = {
  category: "Library",
  lines: `
emailTesting.create_testing_mail_id_with_prefix: --Create new mail id with prefix-- [[prefix|text]] → text mailId
emailTesting.create_testing_mail_id: --Create new mail id-- → text mailId
emailTesting.get_last_email_for_recipient: --Get last email for-- [[mail id|text]] → email email
emailTesting.get_last_n_emails_for_recipient: --Get last-- [[n|number]] --emails for-- [[mail id|text]] → email emails
emailTesting.get_last_n_emails_with_verification: --Get last-- [[n|number]] --emails for-- [[mail id|text]] --matching-- [[from regex|text]] [[subject regex|text]] → email emails
emailTesting.wait_for_email: --Wait for email for-- [[mail id|text]] --within-- [[duration|number]] --milliseconds-- → email email
emailTesting.wait_for_email_with_verification: --Wait for email for-- [[mail id|text]] --matching-- [[from regex|text]] [[subject regex|text]] --within-- [[duration|number]] --milliseconds-- → email email
emailTesting.get_subject: --Get email subject-- {{email|email}} → text subject
emailTesting.get_content: --Get email text content-- {{email|email}} → text content
emailTesting.get_from_address: --Get email from address-- {{email|email}} → text fromAddress
emailTesting.delete_all_emails: --Delete all emails for-- [[mail id|text]]
emailTesting.open_email_in_browser: --Open email in browser-- {{email|email}}
`,
};

export const LIB_AUTHENTICATOR: CatalogueBlock = {
  category: "Library",
  lines: `
authenticator.get_authenticator_otp: --Authenticator.Get authenticator OTP-- [[secret|text]] → text otp
`,
};

export const LIB_FILE: CatalogueBlock = {
  category: "Library",
  lines: `
file.read_content_as_text: --File.Read content as text-- [[file path|text]] → text content
file.read_content_as_json: --File.Read content as json-- [[file path|text]] → json jsonContent
file.write_content_to_file: --File.Write content-- [[content|text]] --to file-- [[file path|text]]
file.is_present: --File.Is Present-- [[file path|text]] → boolean isFilePresent
file.delete_file: --File.Delete file-- [[file path|text]]
file.copy_file: --File.Copy file-- [[file path|text]] --to directory-- [[target dir|text]]
file.get_absolute_path: --File.Get absolute path-- [[file path|text]] → text absolutePath
`,
};

export const LIB_CSV: CatalogueBlock = {
  category: "Library",
  lines: `
csv.read_rows_as_array: --CSV.Read rows as array-- [[file path|text]] → json csvRows
csv.read_rows_as_object: --CSV.Read rows as object-- [[file path|text]] → json csvData
csv.compare_data: --CSV.Compare data of-- [[1st file path|text]] --and-- [[2nd file path|text]]
`,
};

export const LIB_EXCEL: CatalogueBlock = {
  category: "Library",
  lines: `
excel.read_first_sheet_rows_as_array: --Excel.Read first sheet rows as array-- [[file path|text]] → json excelRows
excel.read_first_sheet_rows_as_object: --Excel.Read first sheet rows as object-- [[file path|text]] → json excelData
excel.read_rows_as_array: --Excel.Read rows as array-- [[file path|text]] [[sheet name|text]] → json excelRows
excel.read_rows_as_object: --Excel.Read rows as object-- [[file path|text]] [[sheet name|text]] → json excelData
excel.compare_all_sheets: --Excel.Compare data of all sheets of-- [[1st file path|text]] --and-- [[2nd file path|text]]
excel.compare_first_sheet: --Excel.Compare data of first sheet of-- [[1st file path|text]] --and-- [[2nd file path|text]]
excel.compare_given_sheet: --Excel.Compare data of given sheet of-- [[1st file path|text]] [[1st sheet name|text]] --and-- [[2nd file path|text]] [[2nd sheet name|text]]
`,
};

export const LIB_PPT_PDF: CatalogueBlock = {
  category: "Library",
  lines: `
@group PPT
open_ppt_in_browser: --Open PPT In Browser-- [[File Path|text]]
@group PDF
open_pdf_in_browser: --Open PDF In Browser-- [[File Path|text]]
save_page_as_pdf: --Save page as pdf-- → text pdfPath
`,
};

export const LIB_JSON: CatalogueBlock = {
  category: "Library",
  lines: `
json.compare: --Json.Compare-- [[json1|json]] [[json2|json]]
json.is_equal: --Json.Is equal-- [[json1|json]] [[json2|json]] → boolean isEqual
json.is_valid_json: --Json.Is valid json-- [[text|text]] → boolean isValidJson
`,
};

export const LIB_MATH: CatalogueBlock = {
  category: "Library",
  lines: `
math.round_number: --Math.Round number-- [[number|number]] --to decimal places-- [[decimal digits|number]] → number roundedNumber
math.random_number: --Math.Random number between-- [[min|number]] --and-- [[max|number]] → number randomNumber
math.truncate_number: --Math.Truncate number-- [[number|number]] --to decimal places-- [[decimal digits|number]] → number truncatedNumber
math.absolute_value: --Math.Absolute value of-- [[number|number]] → number absoluteValue
math.text_to_number: --Math.Text to number-- [[text|text]] → number num
math.max: --Math.Max-- {[numbers|number]} → number max
math.min: --Math.Min-- {[numbers|number]} → number min
math.sum: --Math.Sum-- {[numbers|number]} → number sum
math.average: --Math.Average-- {[numbers|number]} → number average
math.currency_format: --Math.Currency format-- [[number|number]] --currency code-- [[(e.g., USD, EUR, INR)|text]] → text currencyText
math.currency_format_locale: --Math.Currency format-- [[number|number]] --currency code-- [[(e.g., USD, EUR, INR)|text]] --in locale-- [[(e.g., en-US, de-DE, ja-JP)|text]] → text currencyText
`,
};

export const LIB_TEXT: CatalogueBlock = {
  category: "Library",
  lines: `
text.random_string: --Text.Random String-- [[length|number]] → text randomString
text.random_alphanumeric_string: --Text.Random Alphanumeric String-- [[length|number]] → text randomAlphanumericString
`,
};

export const LIB_DATE: CatalogueBlock = {
  category: "Library",
  lines: `
date.relative_date_from_current_date: --Date.Get date-- [[days|number]] --days from current date in format-- [[format|text]] → text relativeDate
`,
};
