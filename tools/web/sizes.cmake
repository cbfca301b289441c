# Writes the sizes of the page's files into the page, for its progress bar: cmake -DDIR=FOLDER -P sizes.cmake
foreach(name haymaw.js haymaw.wasm haymaw.data)
  file(SIZE "${DIR}/${name}" size)
  list(APPEND entries "\"${name}\": ${size}")
endforeach()
list(JOIN entries ", " json)
file(READ "${DIR}/haymaw.html" page)
string(REPLACE "'HAYMAW_FILE_SIZES'" "{${json}}" page "${page}")
file(WRITE "${DIR}/haymaw.html" "${page}")
