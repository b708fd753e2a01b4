# Makes a manual page that mandoc rendered as HTML read as a Windows
# program's help page, in place:
#   cmake -DPAGE=rec2bin.html -DTITLE="rec2bin - bin2rec 1.3.0" -P cmake/windows/help_page.cmake
# The section headings become plain headings, where mandoc makes each a
# link to itself; the text is set in the system's sans-serif font, with
# headings of the text's size; and the browser's tab shows TITLE.
cmake_minimum_required(VERSION 3.16)
foreach(variable PAGE TITLE)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "help_page.cmake: -D${variable}=... is missing")
  endif()
endforeach()

file(READ ${PAGE} html)
string(REGEX REPLACE "(<h[12] class=\"S[hs]\" id=\"[^\"]*\">)<a class=\"permalink\" href=\"#[^\"]*\">([^<]*)</a>" "\\1\\2"
                     html "${html}")
string(REGEX REPLACE "<title>[^<]*</title>" "<title>${TITLE}</title>" html "${html}")
# After mandoc's own rules, so that these take precedence.
set(style [[
    body { font-family: "Segoe UI", Tahoma, Arial, sans-serif; line-height: 1.4;
      max-width: 52em; margin: 1em auto; padding: 0 1em; color: #1b1b1b; }
    table.head, table.foot { font-size: 85%; color: #5f5f5f; }
    h1.Sh { font-size: 1.2em; margin: 1.5em 0 0.3em; }
    h2.Ss { font-size: 1em; margin: 1.2em 0 0.3em; }
    a.permalink { color: inherit; text-decoration: none; }
    pre, code.Li { font-family: Consolas, "Courier New", monospace; }
    pre { background: #f3f3f3; padding: 0.4em 0.6em; overflow-x: auto; }
]])
string(REPLACE "  </style>" "${style}  </style>" html "${html}")
file(WRITE ${PAGE} "${html}")
