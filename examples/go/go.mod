module example.com/httpproxy-example

go 1.19
