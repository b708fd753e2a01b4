# Makes a manual page that mandoc rendered as HTML read as a Windows
# program's help page, in place:
#   cmake -DPAGE=rec2bin.html -DTITLE="rec2bin - bin2rec 1.4.0" -P cmake/windows/help_page.cmake
# The manual's header line goes, and the name of the command heads the
# page; the section headings are plain words (Usage, Exit codes,
# Messages...), where mandoc makes each a capitalized link to itself;
# links to the other page read as its name, without a manual section; an
# entry that shares the explanation of the next one leaves no gap; the text
# is set in the system's sans-serif font, long lines wrap, and the
# browser's tab shows TITLE.
cmake_minimum_required(VERSION 3.16)
foreach(variable PAGE TITLE)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "help_page.cmake: -D${variable}=... is missing")
  endif()
endforeach()
get_filename_component(command ${PAGE} NAME_WE)

file(READ ${PAGE} html)
string(REGEX REPLACE "(<h[12] class=\"S[hs]\" id=\"[^\"]*\">)<a class=\"permalink\" href=\"#[^\"]*\">([^<]*)</a>" "\\1\\2"
                     html "${html}")
string(REGEX REPLACE "<title>[^<]*</title>" "<title>${TITLE}</title>" html "${html}")

string(FIND "${html}" "<table class=\"head\">" head_start)
if(head_start GREATER -1)
  string(SUBSTRING "${html}" ${head_start} -1 rest)
  string(FIND "${rest}" "</table>\n" head_length)
  string(SUBSTRING "${html}" 0 ${head_start} before)
  math(EXPR after_head "${head_length} + 9")
  string(SUBSTRING "${rest}" ${after_head} -1 after)
  set(html "${before}${after}")
endif()

# Each section's heading, and the links to it, in plain words.
string(REGEX REPLACE "<h1 class=\"Sh\" id=\"NAME\">NAME</h1>" "<h1 class=\"Sh title\" id=\"NAME\">${command}</h1>" html
                     "${html}")
foreach(section "SYNOPSIS=Usage" "DESCRIPTION=Description" "EXIT_STATUS=Exit codes" "EXAMPLES=Examples"
                "DIAGNOSTICS=Messages" "NOTES=Notes" "SEE_ALSO=See also")
  string(REGEX MATCH "^[^=]*" id "${section}")
  string(REGEX REPLACE "^[^=]*=" "" words "${section}")
  string(REPLACE "_" "[ \n]+" spelled "${id}")
  string(REGEX REPLACE "(<h1 class=\"Sh\" id=\"${id}\">)${spelled}</h1>" "\\1${words}</h1>" html "${html}")
  string(REGEX REPLACE "(<a class=\"Sx\" href=\"#${id}\">)${spelled}</a>" "\\1${words}</a>" html "${html}")
endforeach()
string(REGEX REPLACE "(<a class=\"Xr\" href=\"[^\"]*\">[^<(]*)\\(1\\)</a>" "\\1</a>" html "${html}")
string(REPLACE "  <dd style=\"width: auto;\">&#x00A0;</dd>\n" "" html "${html}")

# After mandoc's own rules, so that these take precedence.
set(style [[
    body { font-family: "Segoe UI", Tahoma, Arial, sans-serif; line-height: 1.4;
      max-width: 52em; margin: 1em auto; padding: 0 1em; color: #1b1b1b; }
    table.foot { font-size: 85%; color: #5f5f5f; }
    h1.Sh { font-size: 1.2em; margin: 1.5em 0 0.3em; }
    h1.title { font-size: 1.6em; margin: 0.5em 0 0.2em; }
    h2.Ss { font-size: 1em; margin: 1.2em 0 0.3em; }
    a.permalink { color: inherit; text-decoration: none; }
    pre, code.Li { font-family: Consolas, "Courier New", monospace; }
    pre { background: #f3f3f3; padding: 0.4em 0.6em; white-space: pre-wrap; }
    pre, code, dt { overflow-wrap: anywhere; }
]])
string(REPLACE "  </style>" "${style}  </style>" html "${html}")
file(WRITE ${PAGE} "${html}")
