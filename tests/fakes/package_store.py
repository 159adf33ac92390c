"""Package-store stand-in: the tests script each path with the zip file to serve and a mode
(normal, chunked, slow, slow_chunked, drop) or an error status."""
import fakehttp

if __name__ == "__main__":
    fakehttp.serve({})
